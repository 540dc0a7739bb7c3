#include "elf_to_lx.h"

#include <elf.h>
#include <string.h>

#include <algorithm>
#include <map>

namespace lx {
namespace {

const char import_section[] = ".lx_imports";

template <typename T>
bool read_at(const std::vector<uint8_t>& file, uint64_t at, T& out) {
    if (at > file.size() || file.size() - at < sizeof(T)) return false;
    memcpy(&out, file.data() + at, sizeof(T));
    return true;
}

std::string hex(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "0x%x", v);
    return s;
}

struct section {
    Elf32_Shdr h;
    std::string name;
    int object = 0;  // 1 code, 2 data, 0 none
};

struct reader {
    const std::vector<uint8_t>& file;
    std::string& why;
    std::vector<section> sections;

    bool fail(const std::string& s) {
        why = s;
        return false;
    }

    // The NUL-terminated string at offset in the string table section.
    bool string_at(uint32_t table, uint32_t offset, std::string& out) {
        if (table >= sections.size()) return fail("a string table index is out of range");
        const Elf32_Shdr& s = sections[table].h;
        if (offset >= s.sh_size || s.sh_offset + static_cast<uint64_t>(s.sh_size) > file.size())
            return fail("a string lies outside its table");
        const char* p = reinterpret_cast<const char*>(file.data() + s.sh_offset + offset);
        out.assign(p, strnlen(p, s.sh_size - offset));
        return true;
    }

    // Bytes of a section's contents.
    bool contents(const section& s, uint32_t address, uint32_t size, const uint8_t*& out) {
        if (s.h.sh_type != SHT_PROGBITS || address < s.h.sh_addr ||
            static_cast<uint64_t>(address) + size >
                static_cast<uint64_t>(s.h.sh_addr) + s.h.sh_size ||
            s.h.sh_offset + static_cast<uint64_t>(s.h.sh_size) > file.size())
            return fail("address " + hex(address) + " is not in the contents of " + s.name);
        out = file.data() + s.h.sh_offset + (address - s.h.sh_addr);
        return true;
    }
};

uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool module_from_elf(const std::vector<uint8_t>& file, const elf_options& options, module& out,
                     std::string& why) {
    reader r{file, why, {}};
    Elf32_Ehdr eh;
    if (!read_at(file, 0, eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return r.fail("not an ELF file");
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_machine != EM_386)
        return r.fail("not a 32-bit i386 ELF file");
    if (eh.e_type != ET_EXEC) return r.fail("not a linked executable");
    if (eh.e_shentsize != sizeof(Elf32_Shdr)) return r.fail("unexpected section header size");
    for (uint32_t i = 0; i < eh.e_shnum; ++i) {
        section s;
        if (!read_at(file, eh.e_shoff + static_cast<uint64_t>(i) * sizeof(Elf32_Shdr), s.h))
            return r.fail("the section headers are cut short");
        r.sections.push_back(s);
    }
    for (section& s : r.sections)
        if (!r.string_at(eh.e_shstrndx, s.h.sh_name, s.name)) return false;

    // The objects.
    module m;
    m.name = options.name;
    const section* imports = nullptr;
    uint32_t lo[3] = {0, 0xFFFFFFFF, 0xFFFFFFFF}, hi[3] = {0, 0, 0}, data_end[3] = {0, 0, 0};
    for (section& s : r.sections) {
        if (!(s.h.sh_flags & SHF_ALLOC) || s.h.sh_size == 0) continue;
        if (s.name == import_section) {
            imports = &s;
            continue;
        }
        if (s.h.sh_type != SHT_PROGBITS && s.h.sh_type != SHT_NOBITS)
            return r.fail("section " + s.name + " is neither program data nor bss (type " +
                          std::to_string(s.h.sh_type) + ")");
        if (s.h.sh_flags & SHF_TLS) return r.fail("section " + s.name + " is thread-local");
        if ((s.h.sh_flags & SHF_WRITE) && (s.h.sh_flags & SHF_EXECINSTR))
            return r.fail("section " + s.name + " is both writable and executable");
        if (static_cast<uint64_t>(s.h.sh_addr) + s.h.sh_size > 0x100000000ull)
            return r.fail("section " + s.name + " runs past 4 GiB");
        s.object = (s.h.sh_flags & SHF_WRITE) ? 2 : 1;
        lo[s.object] = std::min(lo[s.object], s.h.sh_addr);
        hi[s.object] = std::max(hi[s.object], s.h.sh_addr + s.h.sh_size);
        if (s.h.sh_type == SHT_PROGBITS)
            data_end[s.object] = std::max(data_end[s.object], s.h.sh_addr + s.h.sh_size);
    }
    if (hi[1] == 0) return r.fail("no code");
    int object_of_kind[3] = {0, 0, 0};
    uint32_t top = 0;
    for (int k = 1; k <= 2; ++k) {
        if (hi[k] == 0) continue;
        object o;
        o.base = lo[k];
        o.virtual_size = hi[k] - lo[k];
        o.flags = k == 1 ? object_readable | object_executable | object_big
                         : object_readable | object_writable | object_big;
        if (data_end[k] > lo[k]) o.bytes.assign(data_end[k] - lo[k], 0);
        m.objects.push_back(o);
        object_of_kind[k] = static_cast<int>(m.objects.size());
        top = std::max(top, hi[k]);
    }
    for (const section& s : r.sections) {
        if (s.object == 0 || s.h.sh_type != SHT_PROGBITS) continue;
        const uint8_t* p;
        if (!r.contents(s, s.h.sh_addr, s.h.sh_size, p)) return false;
        object& o = m.objects[static_cast<size_t>(object_of_kind[s.object] - 1)];
        std::copy(p, p + s.h.sh_size, o.bytes.begin() + (s.h.sh_addr - o.base));
    }
    if (options.stack_size == 0 || options.stack_size % page_size != 0)
        return r.fail("the stack size must be a positive multiple of " + std::to_string(page_size));
    object stack;
    stack.base = (top + page_size - 1) / page_size * page_size;
    stack.virtual_size = options.stack_size;
    stack.flags = object_readable | object_writable | object_big;
    m.objects.push_back(stack);
    m.stack_object = static_cast<uint32_t>(m.objects.size());
    m.stack_offset = options.stack_size;

    auto object_at = [&m](uint32_t address) -> uint32_t {
        for (uint32_t i = 0; i < m.objects.size(); ++i)
            if (address >= m.objects[i].base &&
                address - m.objects[i].base < m.objects[i].virtual_size)
                return i + 1;
        return 0;
    };
    m.entry_object = object_at(eh.e_entry);
    if (m.entry_object != static_cast<uint32_t>(object_of_kind[1]))
        return r.fail("the entry point " + hex(eh.e_entry) + " is not in the code");
    m.entry_offset = eh.e_entry - m.objects[m.entry_object - 1].base;

    // The relocations.
    for (const section& rs : r.sections) {
        if (rs.h.sh_type == SHT_RELA) return r.fail("section " + rs.name + ": RELA relocations");
        if (rs.h.sh_type != SHT_REL) continue;
        if (rs.h.sh_info >= r.sections.size() || rs.h.sh_link >= r.sections.size())
            return r.fail("section " + rs.name + " names no section");
        const section& target = r.sections[rs.h.sh_info];
        if (!(target.h.sh_flags & SHF_ALLOC)) continue;  // debugging information
        if (target.object == 0)
            return r.fail("relocations in section " + target.name + ", which is not loaded");
        const section& symtab = r.sections[rs.h.sh_link];
        if (symtab.h.sh_type != SHT_SYMTAB || symtab.h.sh_entsize != sizeof(Elf32_Sym))
            return r.fail("section " + rs.name + " has no symbol table");
        if (rs.h.sh_entsize != sizeof(Elf32_Rel)) return r.fail("unexpected relocation size");
        for (uint32_t at = 0; at + sizeof(Elf32_Rel) <= rs.h.sh_size; at += sizeof(Elf32_Rel)) {
            Elf32_Rel rel;
            if (!read_at(file, rs.h.sh_offset + static_cast<uint64_t>(at), rel))
                return r.fail("section " + rs.name + " is cut short");
            const uint32_t type = ELF32_R_TYPE(rel.r_info);
            const uint32_t place = rel.r_offset;
            const std::string where = target.name + "+" + hex(place - target.h.sh_addr);
            if (type == R_386_NONE) continue;
            if (type != R_386_32 && type != R_386_PC32)
                return r.fail(where + ": relocation type " + std::to_string(type) +
                              " has no LX fixup here (only R_386_32 and R_386_PC32)");
            Elf32_Sym sym;
            const uint32_t index = ELF32_R_SYM(rel.r_info);
            if (index == 0 ||
                !read_at(file, symtab.h.sh_offset + static_cast<uint64_t>(index) * sizeof sym, sym))
                return r.fail(where + ": relocation without a symbol");
            std::string name;
            if (!r.string_at(symtab.h.sh_link, sym.st_name, name)) return false;
            if (name.empty() && ELF32_ST_TYPE(sym.st_info) == STT_SECTION &&
                sym.st_shndx < r.sections.size())
                name = r.sections[sym.st_shndx].name;
            if (sym.st_shndx == SHN_UNDEF) return r.fail(where + ": undefined symbol " + name);
            if (sym.st_shndx == SHN_ABS)
                return r.fail(where + ": absolute symbol " + name +
                              " (an address or a number? a fixup cannot tell)");
            if (sym.st_shndx >= r.sections.size())
                return r.fail(where + ": symbol " + name + " in a special section");

            const uint8_t* field;
            if (!r.contents(target, place, 4, field)) return false;
            const uint32_t value = get32(field);
            fixup f;
            f.kind = type == R_386_32 ? offset_32 : self_relative_32;
            f.object = static_cast<uint32_t>(object_of_kind[target.object]);
            f.offset = place - m.objects[f.object - 1].base;
            const section& home = r.sections[sym.st_shndx];
            if (&home == imports) {
                // Only an import's own label says which record is meant.
                if (ELF32_ST_TYPE(sym.st_info) == STT_SECTION)
                    return r.fail(where + ": a reference into " + home.name +
                                  " that names no import");
                const uint8_t* record;
                if (!r.contents(home, sym.st_value, 5, record)) return false;
                f.imported = true;
                f.ordinal = get32(record);
                std::string module_name;
                if (!r.string_at(sym.st_shndx, sym.st_value + 4 - home.h.sh_addr, module_name))
                    return false;
                auto known =
                    std::find(m.import_modules.begin(), m.import_modules.end(), module_name);
                if (known == m.import_modules.end())
                    known = m.import_modules.insert(m.import_modules.end(), module_name);
                f.import_module = static_cast<uint32_t>(known - m.import_modules.begin()) + 1;
                // The field is the symbol's address plus an addend (less the
                // place, self-relative); the loader adds the addend to the
                // entry point's address (self-relative: less place + 4).
                const uint32_t addend = value - sym.st_value + (type == R_386_PC32 ? place : 0);
                f.additive = static_cast<int32_t>(addend + (type == R_386_PC32 ? 4 : 0));
            } else if (home.object != 0) {
                f.target_object = static_cast<uint32_t>(object_of_kind[home.object]);
                const uint32_t address = type == R_386_32 ? value : value + place + 4;
                if (type == R_386_PC32 && f.target_object == f.object) continue;
                f.target_offset = address - m.objects[f.target_object - 1].base;
            } else {
                return r.fail(where + ": symbol " + name + " is in section " + home.name +
                              ", which is not loaded");
            }
            m.fixups.push_back(f);
        }
    }
    if (!check(m, why)) return false;
    out = m;
    return true;
}

}  // namespace lx
