/*
 * Turns a linked i386 executable into an LX module held in memory. A converter carries the state:
 * it reads the headers and sections, lays the loaded sections out as objects, adds a stack, places
 * the entry point and at last translates the relocations. The order matters, since each step uses
 * what earlier ones stored, above all the section list and the object numbers. The first step that
 * fails leaves its reason in the caller's string and ends the conversion.
 */
#include "elf_to_lx.h"

#include <elf.h>
#include <string.h>

#include <algorithm>

namespace lx {
namespace {

const char import_section[] = ".lx_imports";

std::string hex(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "0x%x", v);
    return s;
}

uint32_t get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The fields of the ELF structures that are read, each taken from its
// little-endian bytes, so that the host's byte order does not matter.
const uint32_t file_header_size = 52;

struct section_header {
    static const uint32_t size = 40;
    uint32_t name, type, flags, addr, offset, bytes, link, info, entsize;
};

// Only the fields in use are kept: the size at byte 8 and the byte at 13 are passed over.
struct symbol {
    static const uint32_t size = 16;
    uint32_t name, value;
    uint8_t info;
    uint32_t shndx;
};

struct relocation {
    static const uint32_t size = 8;
    uint32_t offset, info;
};

struct section {
    section_header h;
    std::string name;
    // This is the kind, an index into object_of_kind, and not the number of an object in the
    // module.
    int object = 0;  // 1 code, 2 data, 0 none
};

// The address range of the sections of one kind (code or data), and the end
// of those with contents.
struct extent {
    // lo starts at the highest value so that the first section lowers it; hi stays 0 for a kind
    // that has no sections, which make_objects tests.
    uint32_t lo = 0xFFFFFFFF, hi = 0, data_end = 0;
};

// An ELF program being turned into a module, one step after another; each
// step says why, and returns false, where the program cannot be an LX one.
struct converter {
    converter(const std::vector<uint8_t>& elf, std::string& reason) : file(elf), why(reason) {}

    const std::vector<uint8_t>& file;
    std::string& why;
    module m;
    uint32_t entry = 0;
    uint32_t shoff = 0, shnum = 0, shstrndx = 0;
    std::vector<section> sections;
    // Points into sections, so that vector must not grow or be reordered once make_objects has set
    // this. It stays null without import records, and then no symbol's section compares equal to
    // it.
    const section* imports = nullptr;
    uint32_t object_of_kind[3] = {0, 0, 0};  // object numbers of code and data
    uint32_t top = 0;                        // the end of the highest of them

    bool fail(const std::string& s) {
        why = s;
        return false;
    }

    // The bytes at `at` of the file, if size of them are there.
    const uint8_t* at(uint64_t offset, uint64_t size) const {
        // The offset is tested first, so the subtraction cannot wrap, as offset + size might with
        // a huge value from the file.
        if (offset > file.size() || file.size() - offset < size) return nullptr;
        return file.data() + offset;
    }

    bool read_header();
    bool read_sections();
    bool string_at(uint32_t table, uint32_t offset, std::string& out);
    bool contents(const section& s, uint32_t address, uint32_t size, const uint8_t*& out);
    bool make_objects();
    bool add_stack(uint32_t stack_size);
    bool find_entry();
    bool make_fixups();
    bool make_fixups(const section& rs);
    bool make_fixup(const section& target, const section& symtab, const relocation& rel);
    bool import_fixup(const section& home, const symbol& sym, uint32_t type, uint32_t value,
                      uint32_t place, const std::string& where, fixup& f);
};

bool converter::read_header() {
    const uint8_t* p = at(0, file_header_size);
    if (p == nullptr || memcmp(p, ELFMAG, SELFMAG) != 0) return fail("not an ELF file");
    // The class and byte order are checked before any wider field is used, because the offsets
    // read below hold only for the 32-bit little-endian header.
    if (p[EI_CLASS] != ELFCLASS32 || p[EI_DATA] != ELFDATA2LSB || get16(p + 18) != EM_386)
        return fail("not a 32-bit i386 ELF file");
    if (get16(p + 16) != ET_EXEC) return fail("not a linked executable");
    if (get16(p + 46) != section_header::size) return fail("unexpected section header size");
    entry = get32(p + 24);
    shoff = get32(p + 32);
    shnum = get16(p + 48);
    shstrndx = get16(p + 50);
    return true;
}

bool converter::read_sections() {
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint8_t* p =
            at(shoff + static_cast<uint64_t>(i) * section_header::size, section_header::size);
        if (p == nullptr) return fail("the section headers are cut short");
        section s;
        // The word at 32, the alignment, is skipped, so the last field comes from 36.
        s.h = {get32(p),      get32(p + 4),  get32(p + 8),  get32(p + 12), get32(p + 16),
               get32(p + 20), get32(p + 24), get32(p + 28), get32(p + 36)};
        sections.push_back(s);
    }
    // Names need a second pass: the string table is itself a section, and its header may come
    // after those of the sections it names.
    for (section& s : sections)
        if (!string_at(shstrndx, s.h.name, s.name)) return false;
    return true;
}

// The NUL-terminated string at offset in the string table section.
bool converter::string_at(uint32_t table, uint32_t offset, std::string& out) {
    if (table >= sections.size()) return fail("a string table index is out of range");
    const section_header& s = sections[table].h;
    if (offset >= s.bytes || at(s.offset, s.bytes) == nullptr)
        return fail("a string lies outside its table");
    const char* p = reinterpret_cast<const char*>(file.data() + s.offset + offset);
    // The length is bounded by the end of the table, so a last string without a NUL stops there
    // instead of running on through the file.
    out.assign(p, strnlen(p, s.bytes - offset));
    return true;
}

// Bytes of a section's contents.
bool converter::contents(const section& s, uint32_t address, uint32_t size, const uint8_t*& out) {
    // A bss section has no bytes in the file, so only SHT_PROGBITS will do. The ends are compared
    // in 64 bits, since address + size could wrap near 4 GiB. The whole section must lie in the
    // file, which makes all size bytes at out readable.
    if (s.h.type != SHT_PROGBITS || address < s.h.addr ||
        static_cast<uint64_t>(address) + size > static_cast<uint64_t>(s.h.addr) + s.h.bytes ||
        at(s.h.offset, s.h.bytes) == nullptr)
        return fail("address " + hex(address) + " is not in the contents of " + s.name);
    out = file.data() + s.h.offset + (address - s.h.addr);
    return true;
}

// The code and constants become the first object, the data and bss the
// second; the import records are set apart.
bool converter::make_objects() {
    extent kind[3];
    for (section& s : sections) {
        // Sections skipped here, and the import section below, keep object 0, which later marks
        // them as not loaded when a relocation refers to them.
        if (!(s.h.flags & SHF_ALLOC) || s.h.bytes == 0) continue;
        if (s.name == import_section) {
            imports = &s;
            continue;
        }
        if (s.h.type != SHT_PROGBITS && s.h.type != SHT_NOBITS)
            return fail("section " + s.name + " is neither program data nor bss (type " +
                        std::to_string(s.h.type) + ")");
        if (s.h.flags & SHF_TLS) return fail("section " + s.name + " is thread-local");
        if ((s.h.flags & SHF_WRITE) && (s.h.flags & SHF_EXECINSTR))
            return fail("section " + s.name + " is both writable and executable");
        if (static_cast<uint64_t>(s.h.addr) + s.h.bytes > 0x100000000ull)
            return fail("section " + s.name + " runs past 4 GiB");
        s.object = (s.h.flags & SHF_WRITE) ? 2 : 1;
        extent& e = kind[s.object];
        e.lo = std::min(e.lo, s.h.addr);
        e.hi = std::max(e.hi, s.h.addr + s.h.bytes);
        // Only sections with contents move data_end, so bss behind the data adds to the object's
        // size but not to its stored bytes.
        if (s.h.type == SHT_PROGBITS) e.data_end = std::max(e.data_end, s.h.addr + s.h.bytes);
    }
    if (kind[1].hi == 0) return fail("no code");
    for (int k = 1; k <= 2; ++k) {
        const extent& e = kind[k];
        if (e.hi == 0) continue;
        object o;
        o.base = e.lo;
        o.virtual_size = e.hi - e.lo;
        o.flags = k == 1 ? object_readable | object_executable | object_big
                         : object_readable | object_writable | object_big;
        // With data at 0x20000 of 0x300 bytes and bss from 0x20300 of 0x1000, virtual_size is
        // 0x1300 and 0x300 bytes are stored. Gaps between sections stay zero. An object of bss
        // alone stores nothing.
        if (e.data_end > e.lo) o.bytes.assign(e.data_end - e.lo, 0);
        m.objects.push_back(o);
        // Object numbers count from 1, so the size after the push is the new object's number;
        // users of it subtract 1 to index the vector.
        object_of_kind[k] = static_cast<uint32_t>(m.objects.size());
        top = std::max(top, e.hi);
    }
    // The copying waits for a second pass because an object's base, the lowest address of its
    // kind, is known only after all sections were seen.
    for (const section& s : sections) {
        if (s.object == 0 || s.h.type != SHT_PROGBITS) continue;
        const uint8_t* p;
        if (!contents(s, s.h.addr, s.h.bytes, p)) return false;
        object& o = m.objects[object_of_kind[s.object] - 1];
        std::copy(p, p + s.h.bytes, o.bytes.data() + (s.h.addr - o.base));
    }
    return true;
}

// The stack, an object of its own on the next 64 KiB boundary above the
// others, ESP at its top.
bool converter::add_stack(uint32_t stack_size) {
    if (stack_size == 0 || stack_size % page_size != 0)
        return fail("the stack size must be a positive multiple of " + std::to_string(page_size));
    object stack;
    // Rounds up in 64 bits, so a top near 4 GiB cannot wrap: 0x21300 becomes 0x30000, and a top
    // already on a boundary stays as it is.
    const uint64_t base =
        (static_cast<uint64_t>(top) + object_alignment - 1) / object_alignment * object_alignment;
    if (base + stack_size > 0x100000000ull) return fail("no room for the stack below 4 GiB");
    stack.base = static_cast<uint32_t>(base);
    stack.virtual_size = stack_size;
    stack.flags = object_readable | object_writable | object_big;
    m.objects.push_back(stack);
    m.stack_object = static_cast<uint32_t>(m.objects.size());
    // The offset is one past the last byte, as the stack grows down and a push lowers ESP before
    // it writes. check allows this value for the stack, though not for the entry point. The object
    // has no bytes, so write stores no pages for it.
    m.stack_offset = stack_size;
    return true;
}

bool converter::find_entry() {
    const object& code = m.objects[object_of_kind[1] - 1];
    // The first comparison keeps the unsigned subtraction from wrapping for an entry below the
    // base.
    if (entry < code.base || entry - code.base >= code.virtual_size)
        return fail("the entry point " + hex(entry) + " is not in the code");
    m.entry_object = object_of_kind[1];
    m.entry_offset = entry - code.base;
    return true;
}

bool converter::make_fixups() {
    for (const section& rs : sections) {
        // RELA records carry their own addends, while the code below takes every addend from the
        // relocated field itself.
        if (rs.h.type == SHT_RELA) return fail("section " + rs.name + ": RELA relocations");
        if (rs.h.type == SHT_REL && !make_fixups(rs)) return false;
    }
    return true;
}

// The fixups of one section of relocations.
bool converter::make_fixups(const section& rs) {
    // For a relocation section, info is the index of the section whose bytes are relocated and
    // link that of its symbol table.
    if (rs.h.info >= sections.size() || rs.h.link >= sections.size())
        return fail("section " + rs.name + " names no section");
    const section& target = sections[rs.h.info];
    if (!(target.h.flags & SHF_ALLOC)) return true;  // debugging information
    // An allocated section without an object is the import section or an empty one; past this
    // test, target.object is a valid kind for make_fixup.
    if (target.object == 0)
        return fail("relocations in section " + target.name + ", which is not loaded");
    const section& symtab = sections[rs.h.link];
    if (symtab.h.type != SHT_SYMTAB || symtab.h.entsize != symbol::size)
        return fail("section " + rs.name + " has no symbol table");
    if (rs.h.entsize != relocation::size) return fail("unexpected relocation size");
    for (uint32_t i = 0; i + relocation::size <= rs.h.bytes; i += relocation::size) {
        const uint8_t* p = at(rs.h.offset + static_cast<uint64_t>(i), relocation::size);
        if (p == nullptr) return fail("section " + rs.name + " is cut short");
        if (!make_fixup(target, symtab, {get32(p), get32(p + 4)})) return false;
    }
    return true;
}

// The fixup of one relocation, if it needs one.
bool converter::make_fixup(const section& target, const section& symtab, const relocation& rel) {
    const uint32_t type = ELF32_R_TYPE(rel.info);
    const uint32_t place = rel.offset;
    const std::string where = target.name + "+" + hex(place - target.h.addr);
    if (type == R_386_NONE) return true;
    if (type != R_386_32 && type != R_386_PC32)
        return fail(where + ": relocation type " + std::to_string(type) +
                    " has no LX fixup here (only R_386_32 and R_386_PC32)");
    const uint32_t index = ELF32_R_SYM(rel.info);
    // Symbol 0 is the reserved null entry of every ELF symbol table, so it counts as no symbol.
    const uint8_t* p =
        index == 0
            ? nullptr
            : at(symtab.h.offset + static_cast<uint64_t>(index) * symbol::size, symbol::size);
    if (p == nullptr) return fail(where + ": relocation without a symbol");
    const symbol sym = {get32(p), get32(p + 4), p[12], get16(p + 14)};
    std::string name;
    if (!string_at(symtab.h.link, sym.name, name)) return false;
    // Section symbols usually have no name of their own; the section's name is borrowed for the
    // messages below.
    if (name.empty() && ELF32_ST_TYPE(sym.info) == STT_SECTION && sym.shndx < sections.size())
        name = sections[sym.shndx].name;
    if (sym.shndx == SHN_UNDEF) return fail(where + ": undefined symbol " + name);
    if (sym.shndx == SHN_ABS)
        return fail(where + ": absolute symbol " + name +
                    " (an address or a number? a fixup cannot tell)");
    if (sym.shndx >= sections.size())
        return fail(where + ": symbol " + name + " in a special section");

    const uint8_t* field;
    if (!contents(target, place, 4, field)) return false;
    // The linker has already applied the relocation, so the field holds the final value: symbol
    // plus addend, less the place if self-relative.
    const uint32_t value = get32(field);
    fixup f;
    f.kind = type == R_386_32 ? offset_32 : self_relative_32;
    f.object = object_of_kind[target.object];
    f.offset = place - m.objects[f.object - 1].base;
    const section& home = sections[sym.shndx];
    if (&home == imports) {
        if (!import_fixup(home, sym, type, value, place, where, f)) return false;
    } else if (home.object != 0) {
        // The object is chosen by the symbol's section and not by the address, so a pointer just
        // past the end of one object is not taken for the start of another.
        f.target_object = object_of_kind[home.object];
        // The processor counts a self-relative field from the byte behind it. At place 0x10001 a
        // field of 0xFFB means 0x10001 + 4 + 0xFFB = 0x11000. Backward distances work too, as the
        // sum wraps at 32 bits.
        const uint32_t address = type == R_386_32 ? value : value + place + 4;
        // Both ends move together when the object is loaded elsewhere, so the distance already in
        // the field stays right.
        if (type == R_386_PC32 && f.target_object == f.object) return true;
        f.target_offset = address - m.objects[f.target_object - 1].base;
    } else {
        return fail(where + ": symbol " + name + " is in section " + home.name +
                    ", which is not loaded");
    }
    m.fixups.push_back(f);
    return true;
}

// A reference to an import record: the entry point of an ordinal of a
// module, plus an addend.
bool converter::import_fixup(const section& home, const symbol& sym, uint32_t type, uint32_t value,
                             uint32_t place, const std::string& where, fixup& f) {
    // Only an import's own label says which record is meant.
    if (ELF32_ST_TYPE(sym.info) == STT_SECTION)
        return fail(where + ": a reference into " + home.name + " that names no import");
    const uint8_t* record;
    // Five bytes are the ordinal and at least one byte of the name behind it.
    if (!contents(home, sym.value, 5, record)) return false;
    f.imported = true;
    f.ordinal = get32(record);
    std::string module_name;
    // The import section serves as the string table here: the name starts 4 bytes into the record,
    // behind the ordinal.
    if (!string_at(sym.shndx, sym.value + 4 - home.h.addr, module_name)) return false;
    // Each module name is listed once, in order of first use, and fixups refer to it by a number
    // counted from 1.
    auto known = std::find(m.import_modules.begin(), m.import_modules.end(), module_name);
    if (known == m.import_modules.end())
        known = m.import_modules.insert(m.import_modules.end(), module_name);
    f.import_module = static_cast<uint32_t>(known - m.import_modules.begin()) + 1;
    // The field is the symbol's address plus an addend (less the place,
    // self-relative); the loader adds the addend to the entry point's
    // address (self-relative: less place + 4).
    const uint32_t addend = value - sym.value + (type == R_386_PC32 ? place : 0);
    // A plain call ends up with 0. For a call field at 0x10001 and a record at 0x50000 the linker
    // stored 0x50000 - 4 - 0x10001 = 0x3FFFB; the addend comes back as -4, and the 4 added here
    // cancels it. fixup_record then writes no additive field.
    f.additive = static_cast<int32_t>(addend + (type == R_386_PC32 ? 4 : 0));
    return true;
}

}  // namespace

bool module_from_elf(const std::vector<uint8_t>& file, const elf_options& options, module& out,
                     std::string& why) {
    converter c(file, why);
    c.m.name = options.name;
    // The chain stops at the first step that returns false, so later steps can rely on the earlier
    // ones, such as find_entry on the code object existing.
    if (!c.read_header() || !c.read_sections() || !c.make_objects() ||
        !c.add_stack(options.stack_size) || !c.find_entry() || !c.make_fixups())
        return false;
    // check tests what the steps leave open, such as objects on 64 KiB boundaries, ordinals in
    // range and targets inside their objects. out is assigned only after it passes, so a failure
    // leaves the caller's module as it was.
    if (!check(c.m, why)) return false;
    out = c.m;
    return true;
}

}  // namespace lx
