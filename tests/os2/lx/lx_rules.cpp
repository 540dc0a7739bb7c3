// The reader of LX images and its rules; see lx_rules.h.
#include "lx_rules.h"

#include <stdio.h>
#include <string.h>

namespace lx_rules {

// fail() looks a rule's name up here and reports "unlisted_rule" when it is missing, so a new rule
// needs its name added as well as its check. lx_check --rules prints the same list.
const char* const rules[] = {
    "mz_header",       "lx_offset_aligned", "lx_signature",   "cpu_and_os",
    "module_flags",    "program_module",    "page_size",      "header_length",
    "header_reserved", "loader_section",    "tables_in_file", "object_base_64k",
    "object_arena",    "object_overlap",    "object_flags",   "object_reserved",
    "object_pages",    "page_entries",      "iterated_pages", "data_pages_aligned",
    "fixup_section",   "fixup_page_table",  "fixup_records",  "fixup_targets",
    "import_modules",  "resident_names",    "entry_table",    "entry_point",
    "stack_pointer",   "entry_frame",
};
const unsigned rule_count = sizeof rules / sizeof rules[0];

// Indexed by the low four bits of a fixup's source type: the bytes of the field it patches, 0 for
// a type read_fixup() refuses. The width also bounds how far a field may start before its page:
// type 7 has 4 bytes, so offset -3 is accepted and -4 is not.
const int source_bytes[16] = {1, 0, 2, 4, 0, 2, 6, 4, 4, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Equal to C4h, where the reserved bytes checked in header_tables() end. headers() finds this many
// bytes in the file before anything is read through hd().
const uint32_t header_bytes = 196;
const uint32_t page = 4096;

// Takes 64 bits because callers pass sums of file offsets. The longest result, 0x and 16 digits
// with the NUL, is 19 characters.
std::string hex(uint64_t v) {
    char s[24];
    snprintf(s, sizeof s, "0x%llx", static_cast<unsigned long long>(v));
    return s;
}

// One pass over an image, in stages that check() runs in order. headers() finds the LX header, and
// the stages after it read its fields through hd(). header_tables() proves where the tables lie,
// objects() and pages() fill the module, fixups() judges its records against those objects,
// names() walks the name and entry tables, and start() judges the entry point and the stack. A
// stage reads on the strength of bounds proved before it, so moving one means checking which
// bounds it borrows.
class image {
  public:
    image(const std::vector<uint8_t>& bytes, module& m) : f_(bytes), m_(m) {}

    // The first rule the image breaks; an empty rule if it keeps them all.
    broken check();

  private:
    // Held by reference, as is the module: both have to outlive this object, which the check()
    // function below meets by using it as a temporary.
    const std::vector<uint8_t>& f_;
    module& m_;
    // Another name for m_.objects, so filling it fills the caller's module. It is bound from m_
    // and has to stay declared after it.
    std::vector<object_entry>& objects_ = m_.objects;
    uint32_t lx_ = 0;  // file offset of the LX header
    broken result_;

    // Returns false so that a stage can end with "return fail(...)", which also stops the chain in
    // check(). That is how the first broken rule is the one reported.
    bool fail(const char* rule, const std::string& what) {
        bool listed = false;
        for (const char* r : rules) listed = listed || strcmp(r, rule) == 0;
        result_ = {listed ? rule : "unlisted_rule", what};
        return false;
    }
    // The length is compared with what is left after at, not added to it, so no sum can wrap. In a
    // file of 100 bytes, at 90 and n 20 fail because 20 > 10; at 100 with n 0 passes.
    bool in_file(uint64_t at, uint64_t n) const { return at <= f_.size() && n <= f_.size() - at; }
    // Every read is of bytes found in the file first; at() would end the
    // program on one that is not.
    uint32_t b8(uint64_t at) const { return f_.at(static_cast<size_t>(at)); }
    // Little-endian whatever the host's order or the field's alignment: the bytes 34h 12h give
    // 1234h.
    uint32_t b16(uint64_t at) const { return b8(at) | b8(at + 1) << 8; }
    uint32_t b32(uint64_t at) const { return b16(at) | b16(at + 2) << 16; }
    // A field of the LX header.
    uint32_t hd(uint32_t field) const { return b32(lx_ + field); }

    bool headers();
    bool module_kind();
    bool header_tables();
    bool objects();
    bool pages();
    bool fixups();
    bool read_fixup(uint64_t& at, uint64_t end, uint32_t page_number);
    bool names();
    bool start();
};

// The && chain stops at the first stage that fails, leaving its result in place. Stages that all
// pass leave the empty rule set here.
broken image::check() {
    result_ = {};
    (void)(headers() && module_kind() && header_tables() && objects() && pages() && fixups() &&
           names() && start());
    return result_;
}

bool image::headers() {
    if (!in_file(0, 0x40) || b8(0) != 'M' || b8(1) != 'Z')
        return fail("mz_header", "no MZ header of 64 bytes");
    // The last four of the 64 bytes just found. An offset below 40h would put the LX header inside
    // the MZ header.
    lx_ = b32(0x3C);
    if (lx_ < 0x40 || !in_file(lx_, header_bytes))
        return fail("mz_header", "no 196-byte LX header at " + hex(lx_));
    if (lx_ % 16 != 0) return fail("lx_offset_aligned", "the LX header is at " + hex(lx_));
    if (b8(lx_) != 'L' || b8(lx_ + 1) != 'X') return fail("lx_signature", "no \"LX\"");
    if (b8(lx_ + 2) != 0 || b8(lx_ + 3) != 0)
        return fail("lx_signature", "byte or word order not little-endian");
    if (hd(0x04) != 0) return fail("lx_signature", "format level " + std::to_string(hd(0x04)));
    const uint32_t cpu = b16(lx_ + 0x08), os = b16(lx_ + 0x0A);
    if (cpu < 1 || cpu > 3) return fail("cpu_and_os", "CPU type " + std::to_string(cpu));
    if (os != 1) return fail("cpu_and_os", "OS type " + std::to_string(os) + ", not OS/2");
    return true;
}

bool image::module_kind() {
    const uint32_t flags = hd(0x10);
    // Reserved for system use, or not defined at all.
    const uint32_t reserved = 0x00000001 | 0x00000002 | 0x00000008 | 0x00000040 | 0x00000080 |
                              0x00000400 | 0x00000800 | 0x00001000 | 0x00004000 | 0xBFFC0000;
    if (flags & reserved) return fail("module_flags", "reserved bits " + hex(flags & reserved));
    // These three bits hold the module type, and only the value 0 is accepted.
    if (flags & 0x00038000) return fail("program_module", "module type " + hex(flags & 0x38000));
    if (flags & 0x00002000) return fail("program_module", "marked not loadable");
    // Bit 30 is left out of the reserved mask above so that it is reported here, together with bit
    // 2, under the rule for programs.
    if (flags & 0x40000004) return fail("program_module", "library start or end bits");
    if (hd(0x28) != page) return fail("page_size", "page size " + std::to_string(hd(0x28)));
    // A limit of 12 allows page data in units of up to 4096 bytes, and keeps the shift in pages()
    // well within 64 bits.
    if (hd(0x2C) > 12) return fail("page_size", "page offset shift " + std::to_string(hd(0x2C)));
    return true;
}

// Where the tables are, as the header says.
bool image::header_tables() {
    // Offsets from the LX header: object table, page table, resources,
    // resident names, entry table, module directives, fixup page and record
    // tables, import module and procedure tables, per-page checksums.
    const uint32_t fields[] = {0x40, 0x48, 0x50, 0x58, 0x5C, 0x60, 0x68, 0x6C, 0x70, 0x78, 0x7C};
    // An offset of zero passes here; any other has to lie beyond the header's 196 bytes.
    for (uint32_t field : fields)
        if (hd(field) != 0 && hd(field) < header_bytes)
            return fail("header_length", "a table at " + hex(hd(field)) + ", inside the header");
    for (uint32_t i = 0xB0; i < 0xC4; ++i)
        if (b8(lx_ + i) != 0) return fail("header_reserved", "byte " + hex(i) + " is not zero");

    // Widened before adding, since a sum of two 32-bit fields can wrap: 80h + FFFFFFF0h would
    // become 70h and look like a place inside the file.
    const uint64_t loader = lx_ + static_cast<uint64_t>(hd(0x40));
    const uint64_t loader_end = loader + hd(0x38);
    if (!in_file(loader, hd(0x38))) return fail("loader_section", "it runs past the file");
    // The sum at + n cannot wrap: both are made from 32-bit fields, and the largest factor is 24.
    auto within = [&](uint64_t at, uint64_t n) { return at >= loader && at + n <= loader_end; };
    // The loader section starts with the object table, hence the same start for both. An entry
    // takes 24 bytes, and a module without objects is refused.
    if (hd(0x44) == 0 || !within(loader, static_cast<uint64_t>(hd(0x44)) * 24))
        return fail("loader_section", "the object table is not in it");
    if (!within(lx_ + static_cast<uint64_t>(hd(0x48)), static_cast<uint64_t>(hd(0x14)) * 8))
        return fail("loader_section", "the object page table is not in it");
    // Only the first byte is required here, which lets names() read the module name's length at
    // once. The table has no stated size, so names() looks for its end itself.
    if (!within(lx_ + static_cast<uint64_t>(hd(0x58)), 1))
        return fail("loader_section", "the resident name table is not in it");
    if (!within(lx_ + static_cast<uint64_t>(hd(0x5C)), 1))
        return fail("loader_section", "the entry table is not in it");

    // The tables outside the loader and fixup sections: the resource table
    // (entries of 14 bytes), the module directives (8 bytes each) and the
    // per-page checksums (4 bytes a page), located from the LX header; the
    // non-resident names and the debug information, from the file's start.
    struct located {
        const char* name;
        // False skips the check for a table the header does not give. Where the header has an
        // offset and a size or count, either one being nonzero makes the table present and so
        // subject to the check.
        bool there;
        uint64_t at, bytes;
    };
    const located tables[] = {
        {"the resource table", hd(0x50) != 0 || hd(0x54) != 0,
         lx_ + static_cast<uint64_t>(hd(0x50)), hd(0x54) * 14ull},
        {"the module directives", hd(0x60) != 0 || hd(0x64) != 0,
         lx_ + static_cast<uint64_t>(hd(0x60)), hd(0x64) * 8ull},
        {"the per-page checksums", hd(0x7C) != 0, lx_ + static_cast<uint64_t>(hd(0x7C)),
         hd(0x14) * 4ull},
        {"the non-resident names", hd(0x88) != 0 || hd(0x8C) != 0, hd(0x88), hd(0x8C)},
        {"the debug information", hd(0x98) != 0 || hd(0x9C) != 0, hd(0x98), hd(0x9C)},
    };
    for (const located& t : tables)
        if (t.there && !in_file(t.at, t.bytes))
            return fail("tables_in_file", std::string(t.name) + ", " + std::to_string(t.bytes) +
                                              " bytes at " + hex(t.at) +
                                              ", run past the end of the file");
    return true;
}

bool image::objects() {
    // header_tables() has found the whole table in the file. The entries are all read first, and
    // judged in a second loop.
    const uint64_t table = lx_ + static_cast<uint64_t>(hd(0x40));
    for (uint32_t i = 0; i < hd(0x44); ++i) {
        const uint64_t e = table + i * 24ull;
        // Six 32-bit words in the order of the table, so this relies on object_entry declaring its
        // members in that same order.
        objects_.push_back({b32(e), b32(e + 4), b32(e + 8), b32(e + 12), b32(e + 16), b32(e + 20)});
    }
    const uint32_t total_pages = hd(0x14);
    // The page an object with pages has to start at: they share out the page table in order,
    // without gaps or overlaps. If object 1 has pages 1 to 3, the next object with pages starts at
    // 4.
    uint32_t next_page = 1;
    for (size_t i = 0; i < objects_.size(); ++i) {
        const object_entry& o = objects_[i];
        const std::string which = "object " + std::to_string(i + 1);
        const uint64_t end = static_cast<uint64_t>(o.base) + o.size;
        // Rounded up to whole pages, as memory is mapped: base 10000h and size 1234h end at
        // 11234h, so the pages end at 12000h.
        const uint64_t pages_end = (end + page - 1) / page * page;
        if (o.base % 0x10000 != 0) return fail("object_base_64k", which + " at " + hex(o.base));
        if (o.base < 0x10000 || end > 0x20000000)
            return fail("object_arena", which + " from " + hex(o.base) + " to " + hex(end));
        for (size_t j = 0; j < i; ++j) {
            const object_entry& p = objects_[j];
            const uint64_t p_end =
                (static_cast<uint64_t>(p.base) + p.size + page - 1) / page * page;
            // The ranges exclude their ends, so objects that only touch are accepted. Rounded ends
            // are compared because two objects cannot share a page with different access.
            if (o.base < p_end && p.base < pages_end)
                return fail("object_overlap", which + " and object " + std::to_string(j + 1));
        }
        if (o.flags & 0xFFFF0800) return fail("object_flags", which + ": " + hex(o.flags));
        if (o.flags & 0x0600)
            return fail("object_flags", which + ": resident, for device drivers only");
        if (o.reserved != 0) return fail("object_reserved", which + ": " + hex(o.reserved));
        // An object without pages takes none from the table and leaves next_page alone. Its first
        // page may still be one past the last, 6 in a module of 5 pages.
        if (o.pages == 0) {
            if (o.first_page > total_pages + 1)
                return fail("object_pages", which + ": first page " + std::to_string(o.first_page));
            continue;
        }
        // Since next_page starts at 1, this also refuses a first page of 0, which os2_host's
        // map_objects() would turn into an index below the page table.
        if (o.first_page != next_page ||
            static_cast<uint64_t>(o.first_page) + o.pages - 1 > total_pages)
            return fail("object_pages", which + ": pages " + std::to_string(o.first_page) + " to " +
                                            std::to_string(o.first_page + o.pages - 1) + " of " +
                                            std::to_string(total_pages));
        // Fewer pages than the size needs are accepted, and os2_host leaves the rest zero. More
        // would make it copy page data beyond the memory it mapped for the object.
        if (static_cast<uint64_t>(o.pages) * page > pages_end - o.base)
            return fail("object_pages", which + ": more pages than its size holds");
        next_page = o.first_page + o.pages;
    }
    return true;
}

bool image::pages() {
    const uint64_t table = lx_ + static_cast<uint64_t>(hd(0x48));
    // Counted from the file's start, unlike the table offsets, which count from the LX header.
    // Iterated pages may have no other start than the data pages, so one base serves both kinds
    // below.
    const uint64_t data = hd(0x80), iterated = hd(0x4C);
    if (iterated != 0 && iterated != data)
        return fail("iterated_pages", hex(iterated) + ", the data pages " + hex(data));
    for (uint32_t i = 0; i < hd(0x14); ++i) {
        const uint64_t e = table + i * 8ull;
        // The entry counts in units of 1 << shift: with shift 2, an entry of 5 means byte 20 of
        // the data pages. Widened first so that high bits are not lost.
        const uint64_t offset = static_cast<uint64_t>(b32(e)) << hd(0x2C);
        const uint32_t size = b16(e + 4), kind = b16(e + 6);
        const std::string which = "page " + std::to_string(i + 1);
        if (kind > 4) return fail("page_entries", which + ": kind " + std::to_string(kind));
        // os2_host copies this many bytes to the page's place, so a larger size would spill into
        // the next page.
        if (size > page)
            return fail("page_entries", which + ": " + std::to_string(size) + " bytes");
        // Only these two kinds have their bytes looked for in the file; the offset of another kind
        // is not held against the file's size.
        if ((kind == 0 || kind == 1) && !in_file(data + offset, size))
            return fail("page_entries", which + ": its data runs past the file");
        if (kind == 3 && b32(e) != 0)
            return fail("page_entries", which + ": zero-filled, at offset " + hex(b32(e)));
        // Stored as an offset from the file's start, which os2_host adds straight to the file's
        // bytes.
        m_.pages.push_back({data + offset, size, kind});
    }
    if (data % 4 != 0) return fail("data_pages_aligned", "the data pages at " + hex(data));
    return true;
}

bool image::fixups() {
    const uint64_t start = lx_ + static_cast<uint64_t>(hd(0x68));
    const uint64_t end = start + hd(0x30);
    const uint64_t records = lx_ + static_cast<uint64_t>(hd(0x6C));
    const uint64_t modules = lx_ + static_cast<uint64_t>(hd(0x70));
    const uint64_t procedures = lx_ + static_cast<uint64_t>(hd(0x78));
    const uint32_t total_pages = hd(0x14);
    if (!in_file(start, hd(0x30)) || end > hd(0x80))
        return fail("fixup_section", "it does not end in the file before the data pages");
    // The parts carry no sizes of their own: each ends where the next begins, and the procedure
    // names end with the section. The bounds used below follow from this order.
    if (!(start <= records && records <= modules && modules <= procedures && procedures <= end))
        return fail("fixup_section", "its tables are not in it in order");
    // One entry more than there are pages, because a page's records end where the next page's
    // begin. Three pages need four entries, 16 bytes.
    if (records - start < (total_pages + 1ull) * 4)
        return fail("fixup_page_table",
                    "fewer than " + std::to_string(total_pages + 1) + " entries");
    for (uint32_t i = 0; i < total_pages; ++i) {
        // Equal offsets mean a page without fixups. The whole table is checked before any record
        // is read through it.
        const uint32_t from = b32(start + i * 4ull), to = b32(start + i * 4ull + 4);
        if (from > to || records + to > modules)
            return fail("fixup_page_table", "page " + std::to_string(i + 1) + ": records " +
                                                hex(from) + " to " + hex(to));
    }
    if (records + b32(start + total_pages * 4ull) != modules)
        return fail("fixup_page_table", "the last entry is not the end of the records");
    for (uint32_t i = 0; i < total_pages; ++i) {
        uint64_t at = records + b32(start + i * 4ull);
        const uint64_t page_end = records + b32(start + i * 4ull + 4);
        // A record that passes has moved at forward without passing page_end, so the loop ends
        // exactly at the page's end or with a failure.
        while (at < page_end)
            if (!read_fixup(at, page_end, i + 1)) return false;
    }
    // The import module names.
    uint64_t at = modules;
    // A name is a length byte and that many characters: DOSCALLS takes 9 bytes. The position is
    // tested before its length byte is read, and a length of 0 or above 127 is refused.
    for (uint32_t i = 0; i < hd(0x74); ++i) {
        if (at >= procedures || b8(at) == 0 || b8(at) > 127 || at + 1 + b8(at) > procedures)
            return fail("import_modules", "name " + std::to_string(i + 1) + " of " +
                                              std::to_string(hd(0x74)) + " is not in the table");
        m_.import_modules.push_back(std::string(
            reinterpret_cast<const char*>(f_.data()) + static_cast<size_t>(at) + 1, b8(at)));
        at += 1 + b8(at);
    }
    return true;
}

// One fixup record at `at`, which must end by `end`; moves `at` past it.
bool image::read_fixup(uint64_t& at, uint64_t end, uint32_t page_number) {
    // Made before at moves, so that every message about this record names the place where it
    // starts.
    const std::string where =
        "page " + std::to_string(page_number) + ", record at " + hex(at - lx_);
    // Measures from wherever at stands when it is called, so it has to be asked before each read,
    // not once for the record.
    auto need = [&](uint64_t n) { return at + n <= end; };
    if (!need(2)) return fail("fixup_records", where + " runs past its page's records");
    const uint32_t source = b8(at), target = b8(at + 1);
    const uint32_t kind = source & 0x0F;
    // Refused are a type without a width, the two top bits, and the alias flag (10h) on a type
    // other than 2, 3 and 6, the ones with a selector in them.
    if (source_bytes[kind] == 0 || (source & 0xC0) ||
        ((source & 0x10) && kind != 2 && kind != 3 && kind != 6))
        return fail("fixup_records", where + ": source type " + hex(source));
    if (target & 0x08) return fail("fixup_records", where + ": reserved target flag");
    // With this flag a count byte stands where the single source offset would be, and the offsets
    // themselves come last, behind the target and the additive.
    const bool list = (source & 0x20) != 0;
    at += 2;
    uint32_t count = 1;
    std::vector<int32_t> offsets;
    if (list) {
        if (!need(1)) return fail("fixup_records", where + " runs past its page's records");
        count = b8(at);
        at += 1;
    } else {
        if (!need(2)) return fail("fixup_records", where + " runs past its page's records");
        // Signed, because a field may begin on the page before: FFFEh is -2, a field with its
        // first two bytes on the previous page.
        offsets.push_back(static_cast<int16_t>(b16(at)));
        at += 2;
    }
    // Chooses the width of the object, module or entry number that follows, two bytes or one.
    const bool wide_number = (target & 0x40) != 0;
    auto number = [&](uint32_t& v) {
        if (!need(wide_number ? 2 : 1)) return false;
        v = wide_number ? b16(at) : b8(at);
        at += wide_number ? 2 : 1;
        return true;
    };
    auto field = [&](bool wide, uint32_t& v) {
        if (!need(wide ? 4 : 2)) return false;
        v = wide ? b32(at) : b16(at);
        at += wide ? 4 : 2;
        return true;
    };
    const char* cut = "runs past its page's records";
    uint32_t n = 0, v = 0;
    switch (target & 0x03) {
    case 0:  // internal: object and offset
        if (!number(n)) return fail("fixup_records", where + " " + cut);
        if (n < 1 || n > objects_.size())
            return fail("fixup_targets", where + ": object " + std::to_string(n));
        // A 16-bit selector needs no offset and its record holds none; reading one would take the
        // bytes of whatever comes next.
        if (kind != 2) {
            if (!field((target & 0x10) != 0, v)) return fail("fixup_records", where + " " + cut);
            // An offset equal to the size is accepted: the address just past the object's end.
            if (v > objects_[n - 1].size)
                return fail("fixup_targets",
                            where + ": offset " + hex(v) + " past object " + std::to_string(n));
        }
        break;
    case 1:  // import by ordinal
    case 2:  // import by name
        if (!number(n)) return fail("fixup_records", where + " " + cut);
        // The names are read only after the records, so the header's count is the limit here.
        // fixups() then reads exactly that many names or fails, which lets os2_host index
        // import_modules with this number less 1.
        if (n < 1 || n > hd(0x74))
            return fail("fixup_targets", where + ": import module " + std::to_string(n));
        // This flag gives the ordinal one byte, enough for 234 but not for 273. Otherwise it takes
        // two or four, as for an offset, and the flag has no effect on an import by name.
        if ((target & 0x03) == 1 && (target & 0x80)) {
            if (!need(1)) return fail("fixup_records", where + " " + cut);
            v = b8(at++);
        } else if (!field((target & 0x10) != 0, v)) {
            return fail("fixup_records", where + " " + cut);
        }
        if ((target & 0x03) == 1 && v == 0) return fail("fixup_targets", where + ": ordinal 0");
        if ((target & 0x03) == 2) {
            // Here v is an offset into the procedure name table, which runs to the end of the
            // fixup section. The length byte is read only once its place is known to be before
            // that end.
            const uint64_t name = lx_ + static_cast<uint64_t>(hd(0x78)) + v;
            const uint64_t table_end = lx_ + static_cast<uint64_t>(hd(0x68)) + hd(0x30);
            if (name >= table_end || name + 1 + b8(name) > table_end)
                return fail("fixup_targets", where + ": procedure name " + hex(v));
        }
        break;
    case 3:  // an entry of this module's entry table
        if (!number(n)) return fail("fixup_records", where + " " + cut);
        if (n == 0) return fail("fixup_targets", where + ": entry 0");
        break;
    }
    // Stays 0 in a record without an additive, so os2_host can add it to an import's address
    // unconditionally.
    uint32_t additive = 0;
    if (target & 0x04) {
        if (!field((target & 0x20) != 0, additive)) return fail("fixup_records", where + " " + cut);
    }
    // A count of 0 is accepted and gives a fixup that patches nothing.
    if (list) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!need(2)) return fail("fixup_records", where + " " + cut);
            offsets.push_back(static_cast<int16_t>(b16(at)));
            at += 2;
        }
    }
    // At least one byte of the field has to lie on this page. For a 4-byte field that means -3 to
    // 4095: at -3 only its last byte does, at 4095 only its first.
    for (int32_t o : offsets)
        if (o <= -source_bytes[kind] || o >= static_cast<int32_t>(page))
            return fail("fixup_records", where + ": source offset " + std::to_string(o));
    m_.fixups.push_back(
        {page_number, source, target, offsets, n, v, static_cast<int32_t>(additive)});
    return true;
}

bool image::names() {
    const uint64_t loader_end = lx_ + static_cast<uint64_t>(hd(0x40)) + hd(0x38);
    uint64_t at = lx_ + static_cast<uint64_t>(hd(0x58));
    const uint32_t length = b8(at);
    // The first entry is the module's own name, so an empty table is refused here, though the loop
    // below would take its zero byte for a proper end.
    if (length == 0 || length > 127)
        return fail("resident_names", "the module name has " + std::to_string(length) + " bytes");
    for (;;) {
        // Tested before each length byte is read, so it also catches an entry whose length leads
        // past the section.
        if (at >= loader_end) return fail("resident_names", "the table has no end in the section");
        const uint32_t n = b8(at) & 0x7F;
        if (b8(at) == 0) break;
        // A name of 5 letters takes 8 bytes: its length, the letters and a 2-byte ordinal.
        at += 1 + n + 2;  // length, name, ordinal
    }
    at = lx_ + static_cast<uint64_t>(hd(0x5C));
    // Bytes of one entry of each bundle type, and of the bundle's head
    // behind count and type.
    const uint32_t entry_bytes[5] = {0, 3, 5, 5, 7}, head_bytes[5] = {0, 2, 2, 2, 2};
    for (;;) {
        if (at >= loader_end) return fail("entry_table", "no zero byte ends it in the section");
        const uint32_t count = b8(at);
        if (count == 0) break;
        if (at + 1 >= loader_end) return fail("entry_table", "a bundle runs past the section");
        const uint32_t type = b8(at + 1);
        if (type > 4) return fail("entry_table", "bundle type " + hex(type));
        // Two entries of type 3 take 2 + 2 + 2 * 5 = 14 bytes. A bundle of type 0 is just its
        // count and type, whatever the count says.
        at += 2 + head_bytes[type] + static_cast<uint64_t>(count) * entry_bytes[type];
    }
    return true;
}

bool image::start() {
    const uint32_t eip_object = hd(0x18), eip = hd(0x1C);
    // Copied before they are judged, so the module holds these values even when a check below
    // fails; they can serve as indexes only after a pass.
    m_.eip_object = eip_object;
    m_.eip = eip;
    m_.esp_object = hd(0x20);
    m_.esp = hd(0x24);
    if (eip_object < 1 || eip_object > objects_.size())
        return fail("entry_point", "object " + std::to_string(eip_object));
    const object_entry& code = objects_[eip_object - 1];
    // The entry point needs a byte of the object to run, so an offset equal to the size is
    // refused.
    if (eip >= code.size)
        return fail("entry_point", hex(eip) + " past object " + std::to_string(eip_object));
    if (!(code.flags & 0x0004))
        return fail("entry_point", "object " + std::to_string(eip_object) + " is not executable");
    const uint32_t esp_object = hd(0x20), esp = hd(0x24);
    if (esp_object < 1 || esp_object > objects_.size())
        return fail("stack_pointer", "object " + std::to_string(esp_object));
    const object_entry& stack = objects_[esp_object - 1];
    // Unlike the entry point, ESP may equal the size: the stack grows down, and a push lowers ESP
    // before it writes.
    if (esp > stack.size)
        return fail("stack_pointer", hex(esp) + " past object " + std::to_string(esp_object));
    if (!(stack.flags & 0x0002))
        return fail("stack_pointer", "object " + std::to_string(esp_object) + " is not writable");
    // os2_host writes its entry frame of five words just below ESP. An ESP of 16 would put the
    // first word 4 bytes before the object.
    if (esp < entry_frame_bytes)
        return fail("entry_frame", "ESP " + hex(esp) + " leaves " + std::to_string(esp) +
                                       " bytes of object " + std::to_string(esp_object) +
                                       " below it, fewer than the " +
                                       std::to_string(entry_frame_bytes) + " of the entry frame");
    return true;
}

}  // namespace

// Keeps text taken from an image on one line: a line feed becomes \x0a. A backslash is printable
// and stays as it is, so the result cannot always be turned back into the original bytes.
std::string printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        // Through unsigned char first, because a plain char may be signed and a byte such as 80h
        // would become a huge number.
        const unsigned byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        }
    }
    return shown;
}

broken check(const std::vector<uint8_t>& file, module& m) {
    // Clears what an earlier call left, since the stages append to the module's lists. After a
    // broken rule the module holds only what was read up to then.
    m = module();
    return image(file, m).check();
}

}  // namespace lx_rules
