// The LX images against lx_check, a reader of the format that is not
// make_lx's own: ZOREK.EXE and the test images pass it; and for every rule,
// an image made from ZOREK.EXE by breaking that rule fails it, the rule
// named.  And make_lx refuses to write an image whose objects are off their
// boundaries.
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string images = IMAGES_DIR;

const harness::program checker = harness::tool("lx_check", harness::built_program(LX_CHECK));

harness::outcome check(const std::vector<std::string>& paths) {
    harness::scratch_dir dir;
    return harness::run(checker, dir.path(), paths);
}

void expect_passes(const std::string& path) {
    SCOPED_TRACE(path);
    harness::outcome o = check({path});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, path + ": passes\n");
    EXPECT_EQ(o.err, "");
}

TEST(LxCheck, OurImagesPass) {
    for (const char* name :
         {"ZOREK.EXE", "ZOREK-Z.EXE", "STRADDLE.EXE", "STRADDLE-Z.EXE", "ENTRY.EXE"})
        expect_passes(images + "/" + name);
}

// An image being broken: its bytes, and the fields at their documented
// offsets (the LX header's from 3Ch, the tables' from the header).
struct bytes {
    std::string b;

    uint32_t get32(size_t at) const {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v |= get8(at + i) << (8 * i);
        return v;
    }
    void set32(size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
    }
    void set16(size_t at, uint32_t v) {
        b.at(at) = static_cast<char>(v);
        b.at(at + 1) = static_cast<char>(v >> 8);
    }
    void set8(size_t at, uint32_t v) { b.at(at) = static_cast<char>(v); }
    uint32_t get8(size_t at) const { return static_cast<uint8_t>(b.at(at)); }
    uint32_t lx() const { return get32(0x3C); }
    uint32_t field(uint32_t offset) const { return get32(lx() + offset); }
    void set_field(uint32_t offset, uint32_t v) { set32(lx() + offset, v); }
    // Field `offset` of object n's table entry (counted from 1).
    size_t object(uint32_t n, uint32_t offset) const {
        return lx() + field(0x40) + (n - 1) * 24 + offset;
    }
    // The first fixup record of page 1.
    size_t first_record() const { return lx() + field(0x6C) + get32(lx() + field(0x68)); }
};

struct breakage {
    const char* rule;
    std::function<void(bytes&)> brk;
};

TEST(LxCheck, EachRuleFailsOnAnImageThatBreaksIt) {
    const breakage cases[] = {
        {"mz_header", [](bytes& f) { f.set8(0, 'X'); }},
        {"lx_offset_aligned", [](bytes& f) { f.set32(0x3C, f.lx() + 4); }},
        {"lx_signature", [](bytes& f) { f.set8(f.lx() + 1, 'E'); }},
        {"cpu_and_os", [](bytes& f) { f.set16(f.lx() + 0x0A, 2); }},  // Windows
        {"module_flags", [](bytes& f) { f.set_field(0x10, f.field(0x10) | 0x8); }},
        {"program_module",
         [](bytes& f) { f.set_field(0x10, f.field(0x10) | 0x8000); }},  // a library
        {"page_size", [](bytes& f) { f.set_field(0x28, 8192); }},
        // The 172-byte header of the format's first description.
        {"header_length", [](bytes& f) { f.set_field(0x40, 0xAC); }},
        {"header_reserved", [](bytes& f) { f.set8(f.lx() + 0xB4, 1); }},
        {"loader_section", [](bytes& f) { f.set_field(0x38, 0x10); }},
        // Each table the header locates outside the loader and fixup
        // sections, past the end of the file.
        {"tables_in_file", [](bytes& f) { f.set_field(0x50, 0x100000); }},  // resources
        {"tables_in_file", [](bytes& f) { f.set_field(0x54, 0x10000); }},   // their count
        {"tables_in_file",
         [](bytes& f) {  // one module directive behind the last byte
             f.set_field(0x60, static_cast<uint32_t>(f.b.size()) - f.lx());
             f.set_field(0x64, 1);
         }},
        {"tables_in_file",
         [](bytes& f) {  // the checksum of the one page, two bytes short
             f.set_field(0x7C, static_cast<uint32_t>(f.b.size()) - f.lx() - 2);
         }},
        {"tables_in_file",
         [](bytes& f) {  // a non-resident name table of one byte, at the end
             f.set_field(0x88, static_cast<uint32_t>(f.b.size()));
             f.set_field(0x8C, 1);
         }},
        {"tables_in_file", [](bytes& f) { f.set_field(0x98, 0x100000); }},  // debug information
        {"object_base_64k", [](bytes& f) { f.set32(f.object(2, 4), 0x11000); }},
        {"object_base_64k", [](bytes& f) { f.set32(f.object(3, 4), 0x71000); }},
        {"object_arena", [](bytes& f) { f.set32(f.object(3, 4), 0x20000000); }},
        {"object_arena", [](bytes& f) { f.set32(f.object(1, 4), 0); }},
        {"object_overlap", [](bytes& f) { f.set32(f.object(2, 4), 0x10000); }},
        {"object_overlap", [](bytes& f) { f.set32(f.object(1, 0), 0x10001); }},
        {"object_flags",
         [](bytes& f) { f.set32(f.object(1, 8), f.get32(f.object(1, 8)) | 0x0800); }},
        {"object_reserved", [](bytes& f) { f.set32(f.object(1, 20), 1); }},
        {"object_pages", [](bytes& f) { f.set32(f.object(1, 16), 2); }},
        {"page_entries",
         [](bytes& f) { f.set16(f.lx() + f.field(0x48) + 6, 5); }},  // page 1's kind
        {"page_entries",
         [](bytes& f) { f.set32(f.lx() + f.field(0x48), 0x10000); }},  // page 1's data
        {"iterated_pages", [](bytes& f) { f.set_field(0x4C, 0x100); }},
        {"data_pages_aligned", [](bytes& f) { f.set_field(0x80, f.field(0x80) - 1); }},
        {"fixup_section", [](bytes& f) { f.set_field(0x30, f.field(0x30) + 0x100); }},
        {"fixup_page_table", [](bytes& f) { f.set32(f.lx() + f.field(0x68), 0x1000); }},
        {"fixup_page_table",
         [](bytes& f) { f.set32(f.lx() + f.field(0x68) + 4, 0x1000); }},  // past the table
        {"fixup_records", [](bytes& f) { f.set8(f.first_record(), 0x01); }},
        {"fixup_records",
         [](bytes& f) { f.set8(f.first_record() + 1, f.get8(f.first_record() + 1) | 0x08); }},
        {"fixup_records",
         [](bytes& f) { f.set16(f.first_record() + 2, 0x1000); }},  // source off the page
        {"fixup_targets",
         [](bytes& f) { f.set8(f.first_record() + 4, 2); }},  // import module 2 of 1
        {"import_modules", [](bytes& f) { f.set_field(0x74, 2); }},
        {"resident_names", [](bytes& f) { f.set8(f.lx() + f.field(0x58), 0); }},
        {"entry_table", [](bytes& f) { f.set8(f.lx() + f.field(0x5C), 1); }},
        {"entry_point", [](bytes& f) { f.set_field(0x1C, 0x10000); }},
        {"entry_point", [](bytes& f) { f.set_field(0x18, 2); }},  // the data
        {"stack_pointer", [](bytes& f) { f.set_field(0x24, 0x8001); }},
        {"stack_pointer", [](bytes& f) { f.set_field(0x20, 1); }},  // the code
        {"entry_frame", [](bytes& f) { f.set_field(0x24, 19); }},
        {"entry_frame", [](bytes& f) { f.set_field(0x24, 0); }},
    };
    std::set<std::string> rules;
    for (const breakage& c : cases) {
        SCOPED_TRACE(c.rule);
        rules.insert(c.rule);
        bytes f{harness::slurp(images + "/ZOREK.EXE")};
        ASSERT_GT(f.b.size(), 0x40u);
        c.brk(f);
        harness::scratch_dir dir;
        dir.put("BROKEN.EXE", f.b);
        harness::outcome o = harness::run(checker, dir.path(), {"BROKEN.EXE"});
        EXPECT_EQ(o.status, 1);
        const std::string expected = "BROKEN.EXE: fails " + std::string(c.rule) + ": ";
        EXPECT_EQ(o.out.compare(0, expected.size(), expected), 0) << o.out;
        EXPECT_EQ(o.err, "");
    }
    // Every rule lx_check enforces (it lists them), each shown to fail.
    harness::scratch_dir dir;
    harness::outcome listed = harness::run(checker, dir.path(), {"--rules"});
    ASSERT_EQ(listed.status, 0);
    std::set<std::string> sorted;
    size_t from = 0;
    for (size_t nl; (nl = listed.out.find('\n', from)) != std::string::npos; from = nl + 1)
        sorted.insert(listed.out.substr(from, nl - from));
    EXPECT_EQ(sorted, rules);
    EXPECT_EQ(rules.size(), 30u);
}

// The layout the check asks for is one make_lx insists on: given a program
// whose data the link put on a page off a 64 KiB boundary, it writes no
// image and says why.
TEST(MakeLx, RefusesObjectsOffA64KiBBoundary) {
    const std::string elf = std::string(REFUSED_DIR) + "/refused_off_64k.elf";
    harness::scratch_dir dir;
    dir.put("OUT.EXE", "an older image");
    const harness::program make_lx = harness::tool("make_lx", harness::built_program(MAKE_LX));
    harness::outcome o = harness::run(make_lx, dir.path(), {elf, "OUT.EXE"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "make_lx: " + elf +
                         ": object 2 does not start on a 64 KiB boundary; no LX file written\n");
    EXPECT_FALSE(dir.get("OUT.EXE").has_value());
}

}  // namespace
