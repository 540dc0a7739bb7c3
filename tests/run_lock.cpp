// Region locks held by another process, against every build.
#include <gtest/gtest.h>

#include "harness.h"

using harness::E;

namespace {

struct lock_case {
    const char* title;
    int64_t offset, length;  // what the other process holds
    bool refused;
};

// The caller's record is record 1: bytes 386 to 771.  No case covers the
// file's first two bytes: on OS/2, DOS and Windows a locked range cannot
// even be read, so there the run would end at the record length instead.
// (Wine, under which zorek.exe runs here, does not refuse such a read, so
// that refusal cannot be seen for the Windows build at all.)
const lock_case lock_cases[] = {
    {"whole_record", 386, 386, true},        {"last_byte_of_record", 771, 1, true},
    {"first_byte_of_record", 386, 1, true},  {"across_three_records", 300, 600, true},
    {"to_the_end_and_beyond", 700, 0, true},  // length 0: up to any size
    {"record_before", 2, 384, false},        {"record_after", 772, 386, false},
};

TEST(Lock, HeldByAnotherProcess) {
    const std::string before = harness::three_users(E("FILES"));
    const std::string after = harness::three_users(E("FILES") + E("LOCAL"));
    for (const auto& p : harness::programs()) {
        for (const auto& k : lock_cases) {
            SCOPED_TRACE(p.name + " " + k.title);
            harness::scratch_dir dir;
            dir.put(harness::bbs(before));
            harness::outcome o;
            {
                harness::lock_holder other(dir.file("MTAG.BBS"), k.offset, k.length);
                o = harness::run(p, dir.path(), {"/mlocal"});
            }
            if (k.refused) {
                EXPECT_EQ(o.status, 2);
                EXPECT_EQ(o.out, harness::lines(p, harness::banner));
                EXPECT_EQ(o.err, harness::lines(p, "Unable to lock MTAG.BBS\n"));
                EXPECT_TRUE(dir.get("MTAG.BBS") == before);
            } else {
                EXPECT_EQ(o.status, 0);
                EXPECT_EQ(o.out, harness::lines(p, harness::banner + "LOCAL now tagged.\n"));
                EXPECT_EQ(o.err, "");
                EXPECT_TRUE(dir.get("MTAG.BBS") == after);
            }
        }
    }
}

}  // namespace
