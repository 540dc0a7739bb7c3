// The pure parts of the tag record: the length rule, the offset, and the
// area list's search and append.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tag_record.h"

using namespace zorek;

namespace {

// Checks the tag record's arithmetic and area list handling on records built in memory, without
// opening a file. The list tests share record_with, which fills a record with nonzero bytes and
// lays a list into its 348-byte areas field. An entry is a \x01 byte followed by a name, and the
// list ends at a NUL or at the end of the field. Searching and appending both work from a list
// length determined beforehand.
TEST(RecordLength, ZeroAndNegativeMean386) {
    struct {
        byte lo, hi;
        int expected;
    } table[] = {
        {0x00, 0x00, 386}, {0xFF, 0xFF, 386}, {0x00, 0x80, 386}, {0xFF, 0x7F, 32767},
        {0x90, 0x01, 400}, {0x82, 0x01, 386}, {0x01, 0x00, 1},   {0x81, 0x01, 385},
    };
    for (const auto& t : table) {
        // The low byte comes first: 0x90, 0x01 is 0x0190, or 400, while 0x00, 0x80 is negative as
        // a signed 16-bit value and so gives 386.
        const byte bytes[2] = {t.lo, t.hi};
        EXPECT_EQ(record_length(bytes), t.expected) << int(t.lo) << " " << int(t.hi);
    }
}

TEST(RecordOffset, LargestStaysPositive) {
    EXPECT_EQ(record_offset(0, 386), 0);
    EXPECT_EQ(record_offset(1, 400), 400);
    // 65535 * 32767 lies 98302 below the largest signed 32-bit value.
    EXPECT_EQ(record_offset(65535, 32767), 2147385345);
}

_tagdata record_with(const std::string& list) {
    _tagdata r;
    memset(&r, 'q', sizeof r);  // whatever lies behind the list
    memcpy(r.areas, list.data(), std::min(list.size(), sizeof r.areas));
    // A list of 348 bytes fills the field and gets no terminator.
    if (list.size() < sizeof r.areas) r.areas[list.size()] = 0;
    return r;
}

// The counted hits of entry in list, as the run counts them.
int hits(const std::string& list, const std::string& entry) {
    // The length bounds the search, so an entry behind a NUL is not counted.
    const _tagdata r = record_with(list);
    return count_entries(r, area_list_length(r), entry.data(), static_cast<int>(entry.size()));
}

// A match must be followed by another \x01 or the end of the list, which rules out \x01MAINX; the
// leading \x01 rules out \x01XMAIN.
TEST(AreaList, SearchCountsWholeEntriesOnly) {
    struct {
        const char* title;
        std::string list, entry;
        int expected;
    } table[] = {
        {"empty", "", "\x01MAIN", 0},
        {"only", "\x01MAIN", "\x01MAIN", 1},
        {"first", "\x01MAIN\x01X", "\x01MAIN", 1},
        {"last", "\x01X\x01MAIN", "\x01MAIN", 1},
        {"longer name", "\x01MAINX", "\x01MAIN", 0},
        {"longer then real", "\x01MAINX\x01MAIN", "\x01MAIN", 1},
        {"twice", "\x01MAIN\x01Y\x01MAIN", "\x01MAIN", 2},
        {"back to back", "\x01MAIN\x01MAIN", "\x01MAIN", 2},
        {"case matters", "\x01main", "\x01MAIN", 0},
        {"not past the NUL", std::string("\x01X\0\x01MAIN", 8), "\x01MAIN", 0},
        {"name inside a name", "\x01XMAIN", "\x01MAIN", 0},
        {"unterminated, at the end", std::string(343, 'Z') + "\x01MAIN", "\x01MAIN", 1},
    };
    for (const auto& t : table) EXPECT_EQ(hits(t.list, t.entry), t.expected) << t.title;
}

TEST(AreaList, LengthStopsAtTheField) {
    EXPECT_EQ(area_list_length(record_with("")), 0);
    EXPECT_EQ(area_list_length(record_with("\x01LOCAL\x01SYSOP")), 12);
    EXPECT_EQ(area_list_length(record_with(std::string(348, 'Z'))), 348);
}

TEST(AreaList, AppendFitsUpTo347) {
    const std::string entry = "\x01LOCAL";  // 6 bytes
    // 341 is the longest list that still takes the entry: 341 + 6 = 347, leaving the field's last
    // byte for the NUL.
    for (int length : {0, 12, 341}) {
        _tagdata r = record_with(std::string(static_cast<size_t>(length), 'Z'));
        _tagdata before = r;
        ASSERT_TRUE(append_entry(r, length, entry.data(), 6)) << length;
        EXPECT_EQ(memcmp(r.areas + length, "\x01LOCAL\0", 7), 0);
        EXPECT_EQ(memcmp(r.areas, before.areas, static_cast<size_t>(length)), 0);
        // At length 341 this compares zero bytes, as the entry and its NUL reach the field's end.
        EXPECT_EQ(memcmp(r.areas + length + 7, before.areas + length + 7,
                         static_cast<size_t>(348 - length - 7)),
                  0);
        EXPECT_EQ(memcmp(&r, &before, 38), 0);  // struct_len and name untouched
    }
    // From 342 on, the entry might fit but its NUL would not, so the append must fail and leave
    // the whole record as it was.
    for (int length : {342, 347, 348}) {
        _tagdata r = record_with(std::string(static_cast<size_t>(length), 'Z'));
        _tagdata before = r;
        EXPECT_FALSE(append_entry(r, length, entry.data(), 6)) << length;
        EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    }
}

}  // namespace
