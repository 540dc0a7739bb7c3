// Region locks held by another process, against every build.
#include <gtest/gtest.h>

#include "harness.h"

using harness::E;

namespace {

// What the run does: tags, cannot lock the record, or cannot even read.
enum class result { tagged, lock_refused, read_refused };

struct lock_case {
    const char* title;
    uint16_t caller;         // the caller's record
    int64_t offset, length;  // what the other process holds
    result with_mandatory_locks, with_advisory_locks;
};

// Record 1 is bytes 386 to 771.  The first two bytes of the file are the
// record length, which every run reads before it takes its lock: on OS/2,
// DOS and Windows a range another has locked cannot even be read, so there
// the run ends at the record length; where locks are advisory (POSIX) the
// run reads on and takes a lock of its own.  (Wine, under which zorek.exe
// runs here, does not refuse such a read, so that refusal cannot be seen for
// the Windows build at all.)
const lock_case lock_cases[] = {
    {"whole_record", 1, 386, 386, result::lock_refused, result::lock_refused},
    {"last_byte_of_record", 1, 771, 1, result::lock_refused, result::lock_refused},
    {"first_byte_of_record", 1, 386, 1, result::lock_refused, result::lock_refused},
    {"across_three_records", 1, 300, 600, result::lock_refused, result::lock_refused},
    // Length 0: up to any size.
    {"to_the_end_and_beyond", 1, 700, 0, result::lock_refused, result::lock_refused},
    {"record_before", 1, 2, 384, result::tagged, result::tagged},
    {"record_after", 1, 772, 386, result::tagged, result::tagged},
    {"record_length_bytes", 1, 0, 2, result::read_refused, result::tagged},
    {"record_0_of_caller_0", 0, 0, 386, result::read_refused, result::lock_refused},
};

TEST(Lock, HeldByAnotherProcess) {
    for (const auto& p : harness::programs()) {
        for (const auto& k : lock_cases) {
            SCOPED_TRACE(p.name + " " + k.title);
            const char* names[] = {"Kim Archer", harness::caller.c_str(), "Pat Chen"};
            std::vector<std::pair<std::string, std::string>> users;
            for (const char* name : names) users.push_back({name, E("FILES")});
            const std::string before = harness::tag_file(users);
            users[k.caller].second += E("LOCAL");
            const std::string after = harness::tag_file(users);
            harness::scratch_dir dir;
            dir.put(harness::bbs(before, k.caller, names[k.caller]));
            harness::outcome o;
            {
                harness::lock_holder other(dir.file("MTAG.BBS"), k.offset, k.length);
                o = harness::run(p, dir.path(), {"/mlocal"});
            }
            const result r =
                p.has(harness::mandatory_locks) ? k.with_mandatory_locks : k.with_advisory_locks;
            switch (r) {
            case result::lock_refused:
            case result::read_refused:
                EXPECT_EQ(o.status, 2);
                EXPECT_EQ(o.out, harness::lines(p, harness::banner));
                EXPECT_EQ(o.err, harness::lines(p, r == result::lock_refused
                                                       ? "Unable to lock MTAG.BBS\n"
                                                       : "Unable to read MTAG.BBS\n"));
                EXPECT_TRUE(dir.get("MTAG.BBS") == before);
                break;
            case result::tagged:
                EXPECT_EQ(o.status, 0);
                EXPECT_EQ(o.out, harness::lines(p, harness::banner + "LOCAL now tagged.\n"));
                EXPECT_EQ(o.err, "");
                EXPECT_TRUE(dir.get("MTAG.BBS") == after);
                break;
            }
        }
    }
}

}  // namespace
