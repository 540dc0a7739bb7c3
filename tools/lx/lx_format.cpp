#include "lx_format.h"

#include <string.h>

#include <algorithm>

#include "lx_layout.h"

namespace lx {
namespace {

// Fixup record fields.
const uint8_t source_offset_32 = 0x07;
const uint8_t source_self_relative_32 = 0x08;
const uint8_t target_internal = 0x00;
const uint8_t target_import_ordinal = 0x01;
const uint8_t target_additive = 0x04;
const uint8_t target_offset_32 = 0x10;  // also: a 32-bit import ordinal (not written)
const uint8_t target_additive_32 = 0x20;
const uint8_t target_number_16 = 0x40;  // object number or module ordinal in 16 bits
const uint8_t target_ordinal_8 = 0x80;

// Object page table flags.
const uint16_t page_physical = 0x00;
const uint16_t page_zero_filled = 0x03;

const uint16_t cpu_386 = 2;
const uint16_t os_os2 = 1;
// A text-mode program that can run in a window of the desktop.
const uint32_t module_window_compatible = 0x0200;

void put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void put16(std::vector<uint8_t>& b, uint32_t v) {
    put8(b, v & 0xFF);
    put8(b, (v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void put_name(std::vector<uint8_t>& b, const std::string& s) {
    put8(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

uint32_t page_count(const object& o) {
    return static_cast<uint32_t>((o.bytes.size() + page_size - 1) / page_size);
}

// Appends the bytes of a packed structure.
template <typename T>
void put(std::vector<uint8_t>& b, const T& s) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
    b.insert(b.end(), p, p + sizeof s);
}

// A DOS program in front of the module: it says what the file needs and
// ends with status 1.  The MZ header's last field holds where the LX
// header starts.
std::vector<uint8_t> dos_stub(uint32_t lx_offset) {
    static const char message[] = "This program needs OS/2 2.0 or later.\r\n$";
    const uint8_t code[] = {
        0x0E,              // push cs
        0x1F,              // pop ds
        0xBA, 0x0E, 0x00,  // mov dx, 14: the message, behind this code
        0xB4, 0x09,        // mov ah, 9: write the text up to the $
        0xCD, 0x21,        // int 21h
        0xB8, 0x01, 0x4C,  // mov ax, 4C01h: end with status 1
        0xCD, 0x21,        // int 21h
    };
    static_assert(sizeof code == 14, "the message follows the code");
    const uint32_t header = sizeof(mz_header);
    const uint32_t image = static_cast<uint32_t>(sizeof code + sizeof message - 1);
    const uint32_t total = header + image;
    mz_header h{};
    h.signature[0] = 'M';
    h.signature[1] = 'Z';
    h.last_page_bytes = total % 512;
    h.pages = (total + 511) / 512;
    h.header_paragraphs = header / 16;
    h.min_paragraphs = 0x20;  // the stack
    h.max_paragraphs = 0xFFFF;
    h.sp = 0x200;
    h.relocation_table = header;
    h.lx_offset = lx_offset;
    std::vector<uint8_t> b;
    put(b, h);
    b.insert(b.end(), code, code + sizeof code);
    b.insert(b.end(), message, message + sizeof message - 1);
    return b;
}

// The size of the DOS program, and so where the LX header can start.
uint32_t dos_stub_size() { return static_cast<uint32_t>(dos_stub(0).size()); }

}  // namespace

std::vector<uint8_t> fixup_record(const fixup& f, int16_t source_offset) {
    std::vector<uint8_t> b;
    put8(b, f.kind == offset_32 ? source_offset_32 : source_self_relative_32);
    uint8_t flags;
    if (f.imported) {
        flags = target_import_ordinal;
        if (f.import_module > 0xFF) flags |= target_number_16;
        if (f.ordinal <= 0xFF) flags |= target_ordinal_8;
        if (f.additive != 0) {
            flags |= target_additive;
            if (f.additive < 0 || f.additive > 0xFFFF) flags |= target_additive_32;
        }
    } else {
        flags = target_internal;
        if (f.target_object > 0xFF) flags |= target_number_16;
        if (f.target_offset > 0xFFFF) flags |= target_offset_32;
    }
    put8(b, flags);
    put16(b, static_cast<uint16_t>(source_offset));
    if (f.imported) {
        if (flags & target_number_16)
            put16(b, f.import_module);
        else
            put8(b, f.import_module);
        if (flags & target_ordinal_8)
            put8(b, f.ordinal);
        else
            put16(b, f.ordinal);
        if (flags & target_additive_32)
            put32(b, static_cast<uint32_t>(f.additive));
        else if (flags & target_additive)
            put16(b, static_cast<uint32_t>(f.additive));
    } else {
        if (flags & target_number_16)
            put16(b, f.target_object);
        else
            put8(b, f.target_object);
        if (flags & target_offset_32)
            put32(b, f.target_offset);
        else
            put16(b, f.target_offset);
    }
    return b;
}

std::vector<uint8_t> page_fixups(const module& m, uint32_t object, uint32_t page) {
    struct piece {
        bool internal;
        int32_t source_offset;
        const fixup* f;
    };
    std::vector<piece> pieces;
    const int64_t page_start = static_cast<int64_t>(page) * page_size;
    for (const fixup& f : m.fixups) {
        if (f.object != object) continue;
        const int64_t from = static_cast<int64_t>(f.offset) - page_start;
        // The field's four bytes, wholly or partly on this page.
        if (from + 4 <= 0 || from >= page_size) continue;
        pieces.push_back({!f.imported, static_cast<int32_t>(from), &f});
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const piece& a, const piece& b) {
        if (a.internal != b.internal) return b.internal;
        return a.source_offset < b.source_offset;
    });
    std::vector<uint8_t> b;
    for (const piece& p : pieces) {
        std::vector<uint8_t> r = fixup_record(*p.f, static_cast<int16_t>(p.source_offset));
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

bool check(const module& m, std::string& why) {
    auto fail = [&why](const std::string& s) {
        why = s;
        return false;
    };
    if (m.name.empty() || m.name.size() > 127)
        return fail("the module name must have 1 to 127 characters");
    if (m.objects.empty() || m.objects.size() > 0xFFFF)
        return fail("a module has 1 to 65535 objects");
    for (size_t i = 0; i < m.objects.size(); ++i) {
        const object& o = m.objects[i];
        const std::string which = "object " + std::to_string(i + 1);
        if (o.base % object_alignment != 0)
            return fail(which + " does not start on a 64 KiB boundary");
        if (o.virtual_size < o.bytes.size()) return fail(which + " holds more bytes than its size");
        if (static_cast<uint64_t>(o.base) + o.virtual_size > 0x100000000ull)
            return fail(which + " runs past 4 GiB");
        for (size_t j = 0; j < i; ++j) {
            const object& p = m.objects[j];
            const uint64_t o_end = static_cast<uint64_t>(o.base) + o.virtual_size;
            const uint64_t p_end = static_cast<uint64_t>(p.base) + p.virtual_size;
            // Objects are loaded in whole pages.
            auto pages_end = [](uint64_t end) {
                return (end + page_size - 1) / page_size * page_size;
            };
            if (o.base < pages_end(p_end) && p.base < pages_end(o_end))
                return fail(which + " shares pages with object " + std::to_string(j + 1));
        }
    }
    auto has_object = [&m](uint32_t n) { return n >= 1 && n <= m.objects.size(); };
    if (!has_object(m.entry_object) || m.entry_offset >= m.objects[m.entry_object - 1].virtual_size)
        return fail("the entry point is not in an object");
    if (!has_object(m.stack_object) || m.stack_offset > m.objects[m.stack_object - 1].virtual_size)
        return fail("the stack pointer is not in an object");
    for (const std::string& name : m.import_modules)
        if (name.empty() || name.size() > 127)
            return fail("an import module name must have 1 to 127 characters");
    if (m.import_modules.size() > 0xFFFF) return fail("too many import modules");
    for (const fixup& f : m.fixups) {
        const std::string where = "the fixup at offset " + std::to_string(f.offset) +
                                  " of object " + std::to_string(f.object);
        if (!has_object(f.object) ||
            static_cast<uint64_t>(f.offset) + 4 > m.objects[f.object - 1].bytes.size())
            return fail(where + ": the field is not in the object's data");
        if (f.imported) {
            if (f.import_module < 1 || f.import_module > m.import_modules.size())
                return fail(where + ": no such import module");
            if (f.ordinal == 0 || f.ordinal > 0xFFFF)
                return fail(where + ": the ordinal is not between 1 and 65535");
        } else {
            if (!has_object(f.target_object) ||
                f.target_offset > m.objects[f.target_object - 1].virtual_size)
                return fail(where + ": the target is not in an object");
        }
    }
    return true;
}

std::vector<uint8_t> write(const module& m) {
    // The LX header on a 16-byte boundary, as the real linkers place it.
    uint32_t lx_at = dos_stub_size();
    while (lx_at % 16 != 0) ++lx_at;
    std::vector<uint8_t> file = dos_stub(lx_at);
    file.resize(lx_at, 0);

    // The tables, in their order in the file, with offsets from the LX
    // header; the header itself is filled in at the end.
    std::vector<uint8_t> t(sizeof(lx_header), 0);
    uint32_t total_pages = 0;
    for (const object& o : m.objects) total_pages += page_count(o);

    const uint32_t object_table = static_cast<uint32_t>(t.size());
    uint32_t first_page = 1;
    for (const object& o : m.objects) {
        object_entry e{};
        e.virtual_size = o.virtual_size;
        e.base = o.base;
        e.flags = o.flags;
        e.first_page = first_page;
        e.page_count = page_count(o);
        put(t, e);
        first_page += page_count(o);
    }

    // Page data goes behind the fixup section; its offsets count from there.
    const uint32_t page_table = static_cast<uint32_t>(t.size());
    std::vector<uint8_t> pages;
    for (const object& o : m.objects) {
        for (uint32_t p = 0; p < page_count(o); ++p) {
            const size_t from = static_cast<size_t>(p) * page_size;
            size_t size = std::min<size_t>(page_size, o.bytes.size() - from);
            while (size > 0 && o.bytes[from + size - 1] == 0) --size;
            page_entry e{};
            e.data_offset = size == 0 ? 0 : static_cast<uint32_t>(pages.size());
            e.data_size = static_cast<uint32_t>(size);
            e.flags = size == 0 ? page_zero_filled : page_physical;
            put(t, e);
            pages.insert(pages.end(), o.bytes.begin() + static_cast<long>(from),
                         o.bytes.begin() + static_cast<long>(from + size));
        }
    }

    const uint32_t resident_names = static_cast<uint32_t>(t.size());
    put_name(t, m.name);
    put16(t, 0);  // the module name's ordinal
    put8(t, 0);   // end of the table

    const uint32_t entry_table = static_cast<uint32_t>(t.size());
    put8(t, 0);  // no bundles: the program exports nothing
    const uint32_t loader_end = static_cast<uint32_t>(t.size());

    const uint32_t fixup_pages = loader_end;
    std::vector<uint8_t> records;
    for (uint32_t i = 0; i < m.objects.size(); ++i) {
        for (uint32_t p = 0; p < page_count(m.objects[i]); ++p) {
            put32(t, static_cast<uint32_t>(records.size()));
            std::vector<uint8_t> r = page_fixups(m, i + 1, p);
            records.insert(records.end(), r.begin(), r.end());
        }
    }
    put32(t, static_cast<uint32_t>(records.size()));  // the end of the last page's records
    const uint32_t fixup_records = static_cast<uint32_t>(t.size());
    t.insert(t.end(), records.begin(), records.end());
    const uint32_t import_modules = static_cast<uint32_t>(t.size());
    for (const std::string& name : m.import_modules) put_name(t, name);
    // No procedure names: every import is by ordinal.  The table is one
    // zero byte rather than nothing, so that its offset lies within the
    // fixup section and no name could ever be at offset 0.
    const uint32_t import_procedures = static_cast<uint32_t>(t.size());
    put8(t, 0);
    const uint32_t fixup_end = static_cast<uint32_t>(t.size());
    // Zeros up to the data pages, which start on a 4-byte boundary of the
    // file.
    while ((lx_at + t.size()) % 4 != 0) put8(t, 0);

    // Every field not set here is zero: no checksums, no resources, no
    // module directives, no iterated or preload pages, no non-resident
    // names, no debug information, and none of the 16-bit notions.
    lx_header h{};
    h.signature[0] = 'L';
    h.signature[1] = 'X';
    h.cpu = cpu_386;
    h.os = os_os2;
    h.module_flags = module_window_compatible;
    h.pages = total_pages;
    h.eip_object = m.entry_object;
    h.eip = m.entry_offset;
    h.esp_object = m.stack_object;
    h.esp = m.stack_offset;
    h.page_size = page_size;
    h.fixup_section_size = fixup_end - fixup_pages;
    h.loader_section_size = loader_end - object_table;
    h.object_table = object_table;
    h.objects = static_cast<uint32_t>(m.objects.size());
    h.object_page_table = page_table;
    h.resource_table = resident_names;  // empty
    h.resident_name_table = resident_names;
    h.entry_table = entry_table;
    h.fixup_page_table = fixup_pages;
    h.fixup_record_table = fixup_records;
    h.import_module_table = import_modules;
    h.import_modules = static_cast<uint32_t>(m.import_modules.size());
    h.import_procedure_table = import_procedures;
    h.data_pages = lx_at + static_cast<uint32_t>(t.size());
    h.stack_size = m.objects[m.stack_object - 1].virtual_size;
    memcpy(t.data(), &h, sizeof h);

    file.insert(file.end(), t.begin(), t.end());
    file.insert(file.end(), pages.begin(), pages.end());
    return file;
}

}  // namespace lx
