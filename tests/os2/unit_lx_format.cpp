// The LX writer's encoding: fixup records, the records of a page, the
// checks on a module, and the layout of the file.  Expected bytes are
// written out from the format's description, field by field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lx_format.h"

namespace {

using bytes = std::vector<uint8_t>;

lx::fixup internal(uint32_t object, uint32_t offset, uint32_t target_object, uint32_t target_offset,
                   lx::fixup_kind kind = lx::offset_32) {
    lx::fixup f;
    f.kind = kind;
    f.object = object;
    f.offset = offset;
    f.target_object = target_object;
    f.target_offset = target_offset;
    return f;
}

lx::fixup imported(uint32_t object, uint32_t offset, uint32_t ordinal, int32_t additive = 0,
                   lx::fixup_kind kind = lx::self_relative_32) {
    lx::fixup f;
    f.kind = kind;
    f.object = object;
    f.offset = offset;
    f.imported = true;
    f.import_module = 1;
    f.ordinal = ordinal;
    f.additive = additive;
    return f;
}

struct record_case {
    const char* title;
    lx::fixup f;
    int16_t source_offset;
    bytes expected;  // source type, target flags, source offset, target data
};

TEST(LxFormat, FixupRecords) {
    const record_case cases[] = {
        {"internal_16_bit_offset",
         internal(1, 0, 2, 0x1234),
         0x0123,
         {0x07, 0x00, 0x23, 0x01, 0x02, 0x34, 0x12}},
        {"internal_32_bit_offset",
         internal(1, 0, 2, 0x12345),
         8,
         {0x07, 0x10, 0x08, 0x00, 0x02, 0x45, 0x23, 0x01, 0x00}},
        {"internal_self_relative",
         internal(1, 0, 2, 0x10, lx::self_relative_32),
         0,
         {0x08, 0x00, 0x00, 0x00, 0x02, 0x10, 0x00}},
        {"internal_object_past_255",
         internal(1, 0, 300, 4),
         0,
         {0x07, 0x40, 0x00, 0x00, 0x2C, 0x01, 0x04, 0x00}},
        {"part_of_a_field_from_the_page_before",
         internal(1, 0, 1, 0x20),
         -2,
         {0x07, 0x00, 0xFE, 0xFF, 0x01, 0x20, 0x00}},
        {"import_8_bit_ordinal", imported(1, 0, 234), 0x10, {0x08, 0x81, 0x10, 0x00, 0x01, 0xEA}},
        {"import_16_bit_ordinal",
         imported(1, 0, 428),
         0x10,
         {0x08, 0x01, 0x10, 0x00, 0x01, 0xAC, 0x01}},
        {"import_offset_with_additive",
         imported(1, 0, 282, 8, lx::offset_32),
         4,
         {0x07, 0x05, 0x04, 0x00, 0x01, 0x1A, 0x01, 0x08, 0x00}},
        {"import_negative_additive_takes_32_bits",
         imported(1, 0, 1, -4),
         0,
         {0x08, 0xA5, 0x00, 0x00, 0x01, 0x01, 0xFC, 0xFF, 0xFF, 0xFF}},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(lx::fixup_record(c.f, c.source_offset), c.expected);
    }
}

lx::module two_page_module() {
    lx::module m;
    m.name = "T";
    lx::object code;
    code.base = 0x10000;
    code.virtual_size = 2 * lx::page_size;
    code.flags = lx::object_readable | lx::object_executable | lx::object_big;
    code.bytes.assign(2 * lx::page_size, 0x90);
    m.objects.push_back(code);
    m.entry_object = 1;
    m.stack_object = 1;
    m.import_modules.push_back("DOSCALLS");
    return m;
}

TEST(LxFormat, PageRecordsTakeEveryFieldOnThePage) {
    lx::module m = two_page_module();
    m.fixups.push_back(internal(1, 4094, 1, 0x100));  // across the boundary
    m.fixups.push_back(internal(1, 4092, 1, 0x200));  // the last four bytes of page 0
    m.fixups.push_back(internal(1, 4096, 1, 0x300));  // the first four of page 1
    m.fixups.push_back(imported(1, 10, 234));
    // Page 0: the import first, then the internal fixups by offset.
    const bytes page0 = {0x08, 0x81, 0x0A, 0x00, 0x01, 0xEA,         // import at 10
                         0x07, 0x00, 0xFC, 0x0F, 0x01, 0x00, 0x02,   // 4092
                         0x07, 0x00, 0xFE, 0x0F, 0x01, 0x00, 0x01};  // 4094
    EXPECT_EQ(lx::page_fixups(m, 1, 0), page0);
    // Page 1: the straddling field again, from two bytes before the page.
    const bytes page1 = {0x07, 0x00, 0xFE, 0xFF, 0x01, 0x00, 0x01,   // -2
                         0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03};  // 0
    EXPECT_EQ(lx::page_fixups(m, 1, 1), page1);
    EXPECT_TRUE(lx::page_fixups(m, 2, 0).empty());
}

TEST(LxFormat, ChecksRefuseWhatCannotBeWritten) {
    struct check_case {
        const char* title;
        void (*spoil)(lx::module&);
        const char* reason;
    };
    const check_case cases[] = {
        {"object_off_a_page", [](lx::module& m) { m.objects[0].base = 0x10010; },
         "does not start on a 64 KiB boundary"},
        {"object_on_a_page_off_64_kib", [](lx::module& m) { m.objects[0].base = 0x11000; },
         "does not start on a 64 KiB boundary"},
        {"objects_sharing_a_page",
         [](lx::module& m) {
             lx::object o;
             o.base = 0x20000;
             o.virtual_size = 16;
             m.objects[0].virtual_size = 0x10001;
             m.objects.push_back(o);
         },
         "shares pages"},
        {"more_bytes_than_size", [](lx::module& m) { m.objects[0].virtual_size = 10; },
         "more bytes than its size"},
        {"field_past_the_data", [](lx::module& m) { m.fixups.push_back(internal(1, 8190, 1, 0)); },
         "not in the object's data"},
        {"target_past_the_object",
         [](lx::module& m) { m.fixups.push_back(internal(1, 0, 1, 3 * lx::page_size)); },
         "target is not in an object"},
        {"no_such_import_module",
         [](lx::module& m) {
             m.fixups.push_back(imported(1, 0, 1));
             m.fixups.back().import_module = 2;
         },
         "no such import module"},
        {"ordinal_0", [](lx::module& m) { m.fixups.push_back(imported(1, 0, 0)); },
         "ordinal is not between 1 and 65535"},
        {"entry_outside", [](lx::module& m) { m.entry_offset = 2 * lx::page_size; }, "entry point"},
        {"no_name", [](lx::module& m) { m.name.clear(); }, "module name"},
    };
    std::string why;
    lx::module good = two_page_module();
    EXPECT_TRUE(lx::check(good, why)) << why;
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.title);
        lx::module m = two_page_module();
        c.spoil(m);
        why.clear();
        EXPECT_FALSE(lx::check(m, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

uint32_t u32(const bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t u16(const bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
std::string text(const bytes& b, size_t at, size_t n) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// Code of one page and a half with a zero page between; data of bss alone;
// a stack.  The file is read back by the header's offsets.
TEST(LxFormat, FileLayout) {
    lx::module m;
    m.name = "ZOREK";
    lx::object code;
    code.base = 0x10000;
    code.virtual_size = 3 * lx::page_size;
    code.flags = lx::object_readable | lx::object_executable | lx::object_big;
    code.bytes.assign(2 * lx::page_size + 100, 0);
    code.bytes[0] = 0xC3;
    code.bytes[10] = 0xAA;                     // page 0: 11 bytes, the rest zero
    code.bytes[2 * lx::page_size + 3] = 0xBB;  // page 1 all zero; page 2: 4 bytes
    lx::object data;
    data.base = 0x20000;
    data.virtual_size = 500;
    data.flags = lx::object_readable | lx::object_writable | lx::object_big;
    lx::object stack = data;
    stack.base = 0x30000;
    stack.virtual_size = 0x8000;
    m.objects = {code, data, stack};
    m.entry_object = 1;
    m.entry_offset = 0;
    m.stack_object = 3;
    m.stack_offset = 0x8000;
    m.import_modules = {"DOSCALLS"};
    m.fixups.push_back(imported(1, 4, 234));
    std::string why;
    ASSERT_TRUE(lx::check(m, why)) << why;
    const bytes f = lx::write(m);

    ASSERT_GT(f.size(), 0x40u);
    EXPECT_EQ(text(f, 0, 2), "MZ");
    const uint32_t h = u32(f, 0x3C);
    EXPECT_EQ(h % 16, 0u) << "the LX header on a 16-byte boundary";
    ASSERT_LT(h + 0xC4u, f.size());
    EXPECT_EQ(text(f, h, 2), "LX");
    // The whole header: the stack size at 0xAC, 20 reserved zero bytes, and
    // the object table behind them.
    EXPECT_EQ(u32(f, h + 0xAC), 0x8000u);
    EXPECT_EQ(bytes(f.data() + h + 0xB0, f.data() + h + 0xC4), bytes(20, 0));
    EXPECT_EQ(u32(f, h + 0x40), 0xC4u);
    EXPECT_EQ(u16(f, h + 0x08), 2);        // 386
    EXPECT_EQ(u16(f, h + 0x0A), 1);        // OS/2
    EXPECT_EQ(u32(f, h + 0x14), 3u);       // pages
    EXPECT_EQ(u32(f, h + 0x18), 1u);       // entry object
    EXPECT_EQ(u32(f, h + 0x20), 3u);       // stack object
    EXPECT_EQ(u32(f, h + 0x24), 0x8000u);  // ESP
    EXPECT_EQ(u32(f, h + 0x28), lx::page_size);
    EXPECT_EQ(u32(f, h + 0x44), 3u);  // objects

    const uint32_t objects = h + u32(f, h + 0x40);
    // Object 1: size, base, flags, first page 1, 3 pages; object 2 has no
    // pages and points past them; so does the stack.
    EXPECT_EQ(u32(f, objects + 0), 3 * lx::page_size);
    EXPECT_EQ(u32(f, objects + 4), 0x10000u);
    EXPECT_EQ(u32(f, objects + 8), 0x2005u);
    EXPECT_EQ(u32(f, objects + 12), 1u);
    EXPECT_EQ(u32(f, objects + 16), 3u);
    EXPECT_EQ(u32(f, objects + 24 + 12), 4u);
    EXPECT_EQ(u32(f, objects + 24 + 16), 0u);
    EXPECT_EQ(u32(f, objects + 48 + 0), 0x8000u);
    EXPECT_EQ(u32(f, objects + 48 + 8), 0x2003u);

    const uint32_t pages = h + u32(f, h + 0x48);
    const uint32_t data_pages = u32(f, h + 0x80);  // from the start of the file
    EXPECT_EQ(data_pages % 4, 0u);
    // Page 1: 11 bytes at 0; page 2 zero-filled; page 3: 4 bytes behind page 1's.
    EXPECT_EQ(u32(f, pages + 0), 0u);
    EXPECT_EQ(u16(f, pages + 4), 11);
    EXPECT_EQ(u16(f, pages + 6), 0);
    EXPECT_EQ(u16(f, pages + 8 + 4), 0);
    EXPECT_EQ(u16(f, pages + 8 + 6), 3);
    EXPECT_EQ(u32(f, pages + 16 + 0), 11u);
    EXPECT_EQ(u16(f, pages + 16 + 4), 4);
    EXPECT_EQ(u16(f, pages + 16 + 6), 0);
    EXPECT_EQ(f.size(), data_pages + 15u);
    EXPECT_EQ(f[data_pages + 0], 0xC3);
    EXPECT_EQ(f[data_pages + 10], 0xAA);
    EXPECT_EQ(f[data_pages + 11 + 3], 0xBB);

    EXPECT_EQ(text(f, h + u32(f, h + 0x58), 9), std::string("\x05ZOREK\0\0\0", 9));
    EXPECT_EQ(f[h + u32(f, h + 0x5C)], 0);  // no entry bundles
    EXPECT_EQ(u32(f, h + 0x74), 1u);
    EXPECT_EQ(text(f, h + u32(f, h + 0x70), 9),
              "\x08"
              "DOSCALLS");
    // Fixup page table: page 1 has the one record, pages 2 and 3 none.
    const uint32_t fixup_pages = h + u32(f, h + 0x68);
    EXPECT_EQ(u32(f, fixup_pages + 0), 0u);
    EXPECT_EQ(u32(f, fixup_pages + 4), 6u);
    EXPECT_EQ(u32(f, fixup_pages + 8), 6u);
    EXPECT_EQ(u32(f, fixup_pages + 12), 6u);
    const uint32_t records = h + u32(f, h + 0x6C);
    EXPECT_EQ(bytes(f.data() + records, f.data() + records + 6),
              (bytes{0x08, 0x81, 0x04, 0x00, 0x01, 0xEA}));
    // The fixup section ends with the import procedure table, a zero byte
    // (no names); zeros up to the next 4-byte boundary, and the pages.
    const uint32_t fixup_end = h + u32(f, h + 0x68) + u32(f, h + 0x30);
    EXPECT_EQ(fixup_end, h + u32(f, h + 0x78) + 1);
    EXPECT_EQ(f[h + u32(f, h + 0x78)], 0);
    ASSERT_LE(fixup_end, data_pages);
    EXPECT_LT(data_pages - fixup_end, 4u);
    EXPECT_EQ(bytes(f.data() + fixup_end, f.data() + data_pages), bytes(data_pages - fixup_end, 0));
}

}  // namespace
