// The rules an OS/2 executable (LX) must keep to be loaded as OS/2 loads
// it, and the reader that checks them: one set of rules for lx_check, which
// judges an image, and for os2_host, which runs one.  The reader shares no
// code with make_lx, so that an image make_lx writes is judged by something
// other than the writer's opinion of itself.
//
// The rules, in the order they are checked; (format) marks what the LX
// format's description states, (practice) what the images of OS/2's own
// linkers (Open Watcom, emx) show and OS/2's loader takes:
//
//   mz_header           "MZ", and a whole 196-byte LX header where 3Ch says (format)
//   lx_offset_aligned   the LX header on a 16-byte boundary (practice)
//   lx_signature        "LX", little-endian bytes and words, format level 0 (format)
//   cpu_and_os          a 286, 386 or 486 module for OS/2 (format)
//   module_flags        no bit the format reserves or leaves undefined (format)
//   program_module      a loadable program, without library start or end bits (format)
//   page_size           pages of 4096 bytes (format)
//   header_length       196 bytes: no table starts inside them (practice)
//   header_reserved     the 20 bytes behind the stack size zero (practice)
//   loader_section      object, page, resident name and entry tables in it (format)
//   tables_in_file      the resource table, module directives, per-page checksums,
//                       non-resident names and debug information, wherever the
//                       header locates them, inside the file (format)
//   object_base_64k     every object on a 64 KiB boundary (practice)
//   object_arena        every object within the 512 MiB private arena, above 64 KiB
//                       (practice)
//   object_overlap      no two objects share a page (format)
//   object_flags        no reserved flag, none only device drivers may have (format)
//   object_reserved     the reserved word of each object table entry zero (format)
//   object_pages        each object's pages in the page table, in order, no more
//                       than its size holds (format)
//   page_entries        each page entry of a defined kind, its data in the file (format)
//   iterated_pages      iterated pages offset 0 or that of the data pages (format)
//   data_pages_aligned  the data pages on a 4-byte boundary (practice)
//   fixup_section       its four tables in it, in order, before the data pages
//                       (format)
//   fixup_page_table    one entry per page and one more, ascending, within the
//                       record table (format)
//   fixup_records       each record of a defined source and target kind, within its
//                       page's records, its source on the page (format)
//   fixup_targets       each target an object, import module, ordinal or name there is
//                       (format)
//   import_modules      as many names as the header says, 1 to 127 bytes, within
//                       their table (format)
//   resident_names      the module name, 1 to 127 bytes, and the end of the table
//                       (format)
//   entry_table         bundles of defined types, ended by a zero byte (format)
//   entry_point         EIP in its object, an executable one (format; practice)
//   stack_pointer       ESP in its object, a writable one (format; practice)
//   entry_frame         ESP at least 20 bytes above its object's base: the loader
//                       pushes the entry frame below it, in that object (practice)
#ifndef ZOREK_TESTS_OS2_LX_RULES_H
#define ZOREK_TESTS_OS2_LX_RULES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace lx_rules {

// The rules' names, in the order they are checked.
extern const char* const rules[];
extern const unsigned rule_count;

// The first rule an image breaks and how; an empty rule for an image that
// keeps them all.
struct broken {
    std::string rule, what;
};

// What the reader found, for a loader: every field as the image has it.
struct object_entry {
    uint32_t size, base, flags, first_page, pages, reserved;
};

struct page_entry {
    uint64_t file_offset;  // where its data lies in the file
    uint32_t size, kind;   // kind: 0 data, 1 iterated, 2 invalid, 3 zero-filled, 4 range
};

// One fixup record, decoded: a source kind and its places on one page, and
// its target.
struct fixup_record {
    uint32_t page;                 // in the object page table, from 1
    uint32_t source;               // the source byte: its type in the low nibble, flags above
    uint32_t target;               // the target flags: the kind in the low two bits
    std::vector<int32_t> offsets;  // the source offsets on the page (negative: begun before)
    uint32_t number;               // internal: the object; imports: the import module
    uint32_t value;    // internal: the offset; by ordinal: the ordinal; by name: its offset
    int32_t additive;  // 0 unless the record has one
};

struct module {
    std::vector<object_entry> objects;
    std::vector<page_entry> pages;
    std::vector<fixup_record> fixups;
    std::vector<std::string> import_modules;
    uint32_t eip_object = 0, eip = 0, esp_object = 0, esp = 0;
};

// The bytes each fixup source type changes (0: no such type).
extern const int source_bytes[16];

// The entry frame the loader pushes below the initial ESP: the return
// address, the module handle, 0, the environment, the command line.
const uint32_t entry_frame_bytes = 20;

// Text for a line of its own: every byte outside printable ASCII (a
// newline, a NUL, anything above 7Eh) as \xNN, so that bytes of an image
// can neither split the line nor end it early.
std::string printable(const std::string& text);

// Checks the image against every rule; what it read goes into m.
broken check(const std::vector<uint8_t>& file, module& m);

}  // namespace lx_rules

#endif
