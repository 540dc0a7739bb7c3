// The fixed-size parts of the files make_lx writes, as they lie in the file:
// the DOS (MZ) header in front, the LX header, an object table entry and an
// object page table entry.  Every field is little-endian and the structures
// are packed, so that a structure is its bytes on any host.
#ifndef ZOREK_TOOLS_LX_LAYOUT_H
#define ZOREK_TOOLS_LX_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

namespace lx {

#pragma pack(push, 1)

// 16 and 32 bits, least significant byte first.
struct le16 {
    uint8_t b[2];
    le16& operator=(uint32_t v) {
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
};

struct le32 {
    uint8_t b[4];
    le32& operator=(uint32_t v) {
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
};

// The header of the DOS program in front of the module.  lx_offset is where
// the LX header starts; DOS itself reads the first fourteen fields only.
struct mz_header {
    uint8_t signature[2];  // "MZ"
    le16 last_page_bytes;  // bytes in the last 512-byte page
    le16 pages;            // 512-byte pages of header and image
    le16 relocations;
    le16 header_paragraphs;
    le16 min_paragraphs;  // needed beyond the image
    le16 max_paragraphs;  // wanted beyond the image
    le16 ss;              // relative to the image
    le16 sp;
    le16 checksum;
    le16 ip;
    le16 cs;  // relative to the image
    le16 relocation_table;
    le16 overlay;
    uint8_t unused[0x3C - 0x1C];
    le32 lx_offset;
};

// The LX header.
struct lx_header {
    uint8_t signature[2];  // "LX"
    uint8_t byte_order;    // 0: little-endian
    uint8_t word_order;    // 0: little-endian
    le32 format_level;
    le16 cpu;
    le16 os;
    le32 module_version;
    le32 module_flags;
    le32 pages;  // in the object page table
    le32 eip_object;
    le32 eip;
    le32 esp_object;
    le32 esp;
    le32 page_size;
    le32 page_offset_shift;
    le32 fixup_section_size;
    le32 fixup_section_checksum;
    le32 loader_section_size;
    le32 loader_section_checksum;
    // Offsets from the LX header, but for those marked "from the file".
    le32 object_table;
    le32 objects;
    le32 object_page_table;
    le32 iterated_pages;  // from the file
    le32 resource_table;
    le32 resources;
    le32 resident_name_table;
    le32 entry_table;
    le32 module_directives;
    le32 module_directive_count;
    le32 fixup_page_table;
    le32 fixup_record_table;
    le32 import_module_table;
    le32 import_modules;
    le32 import_procedure_table;
    le32 per_page_checksums;
    le32 data_pages;  // from the file
    le32 preload_pages;
    le32 non_resident_name_table;  // from the file
    le32 non_resident_name_bytes;
    le32 non_resident_name_checksum;
    le32 automatic_data_object;  // a 16-bit notion
    le32 debug_info;
    le32 debug_info_bytes;
    le32 instance_preload_pages;
    le32 instance_demand_pages;
    le32 heap_size;   // a 16-bit notion
    le32 stack_size;  // the stack object's size, as OS/2's own linkers write it
    uint8_t reserved[20];
};

struct object_entry {
    le32 virtual_size;
    le32 base;
    le32 flags;
    le32 first_page;  // counted from 1
    le32 page_count;
    le32 reserved;
};

struct page_entry {
    le32 data_offset;  // from the data pages
    le16 data_size;
    le16 flags;
};

#pragma pack(pop)

static_assert(sizeof(le16) == 2 && sizeof(le32) == 4, "little-endian fields");

static_assert(offsetof(mz_header, last_page_bytes) == 0x02, "last_page_bytes");
static_assert(offsetof(mz_header, pages) == 0x04, "pages");
static_assert(offsetof(mz_header, relocations) == 0x06, "relocations");
static_assert(offsetof(mz_header, header_paragraphs) == 0x08, "header_paragraphs");
static_assert(offsetof(mz_header, min_paragraphs) == 0x0A, "min_paragraphs");
static_assert(offsetof(mz_header, max_paragraphs) == 0x0C, "max_paragraphs");
static_assert(offsetof(mz_header, ss) == 0x0E, "ss");
static_assert(offsetof(mz_header, sp) == 0x10, "sp");
static_assert(offsetof(mz_header, checksum) == 0x12, "checksum");
static_assert(offsetof(mz_header, ip) == 0x14, "ip");
static_assert(offsetof(mz_header, cs) == 0x16, "cs");
static_assert(offsetof(mz_header, relocation_table) == 0x18, "relocation_table");
static_assert(offsetof(mz_header, overlay) == 0x1A, "overlay");
static_assert(offsetof(mz_header, lx_offset) == 0x3C, "lx_offset");
static_assert(sizeof(mz_header) == 0x40, "the MZ header is 64 bytes");

static_assert(offsetof(lx_header, byte_order) == 0x02, "byte_order");
static_assert(offsetof(lx_header, word_order) == 0x03, "word_order");
static_assert(offsetof(lx_header, format_level) == 0x04, "format_level");
static_assert(offsetof(lx_header, cpu) == 0x08, "cpu");
static_assert(offsetof(lx_header, os) == 0x0A, "os");
static_assert(offsetof(lx_header, module_version) == 0x0C, "module_version");
static_assert(offsetof(lx_header, module_flags) == 0x10, "module_flags");
static_assert(offsetof(lx_header, pages) == 0x14, "pages");
static_assert(offsetof(lx_header, eip_object) == 0x18, "eip_object");
static_assert(offsetof(lx_header, eip) == 0x1C, "eip");
static_assert(offsetof(lx_header, esp_object) == 0x20, "esp_object");
static_assert(offsetof(lx_header, esp) == 0x24, "esp");
static_assert(offsetof(lx_header, page_size) == 0x28, "page_size");
static_assert(offsetof(lx_header, page_offset_shift) == 0x2C, "page_offset_shift");
static_assert(offsetof(lx_header, fixup_section_size) == 0x30, "fixup_section_size");
static_assert(offsetof(lx_header, fixup_section_checksum) == 0x34, "fixup_section_checksum");
static_assert(offsetof(lx_header, loader_section_size) == 0x38, "loader_section_size");
static_assert(offsetof(lx_header, loader_section_checksum) == 0x3C, "loader_section_checksum");
static_assert(offsetof(lx_header, object_table) == 0x40, "object_table");
static_assert(offsetof(lx_header, objects) == 0x44, "objects");
static_assert(offsetof(lx_header, object_page_table) == 0x48, "object_page_table");
static_assert(offsetof(lx_header, iterated_pages) == 0x4C, "iterated_pages");
static_assert(offsetof(lx_header, resource_table) == 0x50, "resource_table");
static_assert(offsetof(lx_header, resources) == 0x54, "resources");
static_assert(offsetof(lx_header, resident_name_table) == 0x58, "resident_name_table");
static_assert(offsetof(lx_header, entry_table) == 0x5C, "entry_table");
static_assert(offsetof(lx_header, module_directives) == 0x60, "module_directives");
static_assert(offsetof(lx_header, module_directive_count) == 0x64, "module_directive_count");
static_assert(offsetof(lx_header, fixup_page_table) == 0x68, "fixup_page_table");
static_assert(offsetof(lx_header, fixup_record_table) == 0x6C, "fixup_record_table");
static_assert(offsetof(lx_header, import_module_table) == 0x70, "import_module_table");
static_assert(offsetof(lx_header, import_modules) == 0x74, "import_modules");
static_assert(offsetof(lx_header, import_procedure_table) == 0x78, "import_procedure_table");
static_assert(offsetof(lx_header, per_page_checksums) == 0x7C, "per_page_checksums");
static_assert(offsetof(lx_header, data_pages) == 0x80, "data_pages");
static_assert(offsetof(lx_header, preload_pages) == 0x84, "preload_pages");
static_assert(offsetof(lx_header, non_resident_name_table) == 0x88, "non_resident_name_table");
static_assert(offsetof(lx_header, non_resident_name_bytes) == 0x8C, "non_resident_name_bytes");
static_assert(offsetof(lx_header, non_resident_name_checksum) == 0x90,
              "non_resident_name_checksum");
static_assert(offsetof(lx_header, automatic_data_object) == 0x94, "automatic_data_object");
static_assert(offsetof(lx_header, debug_info) == 0x98, "debug_info");
static_assert(offsetof(lx_header, debug_info_bytes) == 0x9C, "debug_info_bytes");
static_assert(offsetof(lx_header, instance_preload_pages) == 0xA0, "instance_preload_pages");
static_assert(offsetof(lx_header, instance_demand_pages) == 0xA4, "instance_demand_pages");
static_assert(offsetof(lx_header, heap_size) == 0xA8, "heap_size");
static_assert(offsetof(lx_header, stack_size) == 0xAC, "stack_size");
static_assert(offsetof(lx_header, reserved) == 0xB0, "reserved");
static_assert(sizeof(lx_header) == 0xC4, "the LX header is 196 bytes");

static_assert(offsetof(object_entry, base) == 0x04, "base");
static_assert(offsetof(object_entry, flags) == 0x08, "flags");
static_assert(offsetof(object_entry, first_page) == 0x0C, "first_page");
static_assert(offsetof(object_entry, page_count) == 0x10, "page_count");
static_assert(offsetof(object_entry, reserved) == 0x14, "reserved");
static_assert(sizeof(object_entry) == 24, "an object table entry is 24 bytes");

static_assert(offsetof(page_entry, data_size) == 4, "data_size");
static_assert(offsetof(page_entry, flags) == 6, "flags");
static_assert(sizeof(page_entry) == 8, "an object page table entry is 8 bytes");

}  // namespace lx

#endif
