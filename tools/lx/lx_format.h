// The 32-bit OS/2 executable (LX) as make_lx writes it: a model of the
// module, and the pure encoding of that model into the bytes of the file.
//
// What is written, laid out as OS/2's own linkers lay it out: a DOS stub
// that says the program needs OS/2, the LX header (all 196 bytes, on a
// 16-byte boundary, the stack size in it), an object table (one entry for
// each object of the model), the object page table (pages of file data and
// zero-filled pages; pages past the last one listed are zero-filled by the
// loader), a resident name table holding the module name, an empty entry
// table, the fixup page and record tables, and the import module name
// table.  Fixups are 32-bit offsets and 32-bit self-relative offsets to a
// place in an object of the module (internal) or to an entry point of
// another module given by its ordinal.  Every object starts on a 64 KiB
// boundary.  Page data starts on a 4-byte boundary and is packed back to
// back (page offset shift 0); each page's trailing zero bytes are left out.
#ifndef ZOREK_TOOLS_LX_FORMAT_H
#define ZOREK_TOOLS_LX_FORMAT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace lx {

const uint32_t page_size = 4096;
// Where objects start: OS/2's linkers put each on a 64 KiB boundary, and
// its loader accepts no other alignment.
const uint32_t object_alignment = 0x10000;

// Object flags.
const uint32_t object_readable = 0x0001;
const uint32_t object_writable = 0x0002;
const uint32_t object_executable = 0x0004;
const uint32_t object_big = 0x2000;  // 32-bit code, or a stack addressed through ESP

struct object {
    uint32_t base = 0;          // where it is loaded, a multiple of object_alignment
    uint32_t virtual_size = 0;  // at least bytes.size()
    uint32_t flags = 0;
    std::vector<uint8_t> bytes;  // its contents from its start; the rest is zero
};

enum fixup_kind {
    offset_32,         // the field holds the target's address
    self_relative_32,  // the field holds the target's address less the field's address + 4
};

struct fixup {
    fixup_kind kind = offset_32;
    uint32_t object = 0;  // the object of the field, counted from 1
    uint32_t offset = 0;  // the field's offset in that object
    bool imported = false;
    // Internal: the target is target_offset in object target_object.
    uint32_t target_object = 0;
    uint32_t target_offset = 0;
    // Imported: the entry point of ordinal in the import module
    // import_module (counted from 1), plus additive.
    uint32_t import_module = 0;
    uint32_t ordinal = 0;
    int32_t additive = 0;
};

struct module {
    std::string name;  // the module name, in the resident name table
    std::vector<object> objects;
    uint32_t entry_object = 0, entry_offset = 0;  // the program's entry point
    uint32_t stack_object = 0, stack_offset = 0;  // its initial ESP
    std::vector<std::string> import_modules;
    std::vector<fixup> fixups;
};

// One fixup record for a field at source_offset in its page (negative for
// the part of a field that began on the page before).
std::vector<uint8_t> fixup_record(const fixup& f, int16_t source_offset);

// The fixup records of page `page` (counted from 0) of object `object`
// (counted from 1): every field that lies wholly or partly on that page,
// imports first, then internal fixups, each in the order of their offsets.
std::vector<uint8_t> page_fixups(const module& m, uint32_t object, uint32_t page);

// Whether m can be written; if not, why not.
bool check(const module& m, std::string& why);

// The whole file for a module that passes check().
std::vector<uint8_t> write(const module& m);

}  // namespace lx

#endif
