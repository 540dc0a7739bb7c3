// Region locks held by another process, against every build: a POSIX
// process (this test binary started again) and, where zorek.exe is under
// test, a Windows process under Wine (LOCKHOLD.EXE, which takes its lock
// with LockFileEx as zorek.exe does).
//
// No case covers the file's first two bytes: on OS/2, DOS and Windows a
// locked range cannot even be read, so there the run would end at the
// record length instead, "Unable to read".  Wine, under which zorek.exe
// runs here, does not refuse such a read and reads on, so that refusal
// cannot be seen for the Windows build at all, and no test claims it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

using harness::E;

namespace {

enum class holder { posix_process, windows_process };

struct lock_case {
    const char* title;
    holder by;
    int64_t offset, length;  // what the other process holds
    bool refused;
};

// The caller's record is record 1: bytes 386 to 771.
const lock_case lock_cases[] = {
    {"whole_record", holder::posix_process, 386, 386, true},
    {"last_byte_of_record", holder::posix_process, 771, 1, true},
    {"first_byte_of_record", holder::posix_process, 386, 1, true},
    {"across_three_records", holder::posix_process, 300, 600, true},
    {"to_the_end_and_beyond", holder::posix_process, 700, 0, true},  // length 0: up to any size
    {"record_before", holder::posix_process, 2, 384, false},
    {"record_after", holder::posix_process, 772, 386, false},
    {"windows_holds_whole_record", holder::windows_process, 386, 386, true},
    {"windows_holds_last_byte_of_record", holder::windows_process, 771, 1, true},
    {"windows_holds_record_after", holder::windows_process, 772, 386, false},
};

// The command of the holder: this binary again, or LOCKHOLD.EXE under Wine,
// which is there only where zorek.exe is a program under test.
std::vector<std::string> command_of(holder by) {
    if (by == holder::posix_process) return {};
#ifdef ZOREK_LOCKHOLD_EXE
    return {harness::program_named("windows").command.front(), ZOREK_LOCKHOLD_EXE};
#else
    return {};
#endif
}

bool holder_there(holder by) { return by == holder::posix_process || !command_of(by).empty(); }

TEST(Lock, HeldByAnotherProcess) {
    const std::string before = harness::three_users(E("FILES"));
    const std::string after = harness::three_users(E("FILES") + E("LOCAL"));
    harness::each_program(0, [&](const harness::program& p) {
        int ran = 0;
        for (const auto& k : lock_cases) {
            if (!holder_there(k.by)) continue;
            SCOPED_TRACE(p.name + " " + k.title);
            ++ran;
            harness::scratch_dir dir;
            dir.put(harness::bbs(before));
            harness::outcome o;
            {
                harness::lock_holder other(dir.file("MTAG.BBS"), k.offset, k.length,
                                           command_of(k.by));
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
        return ran;
    });
}

}  // namespace
