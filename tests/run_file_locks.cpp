// Region locks as OS/2 and DOS SHARE keep them, step by step on one handle,
// with another process holding a shared lock (a POSIX read lock) on bytes
// 1000 to 1099 and an exclusive one on 2000 to 2099: LOCKS.EXE under
// os2_host, and the probes built on the stand-ins (locks-os2-standin, the
// same program, and locks16-standin for int 21h), each a test named for
// the program under test whose system it answers for.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

struct step {
    const char* what;  // lock, unlock, read or write
    long offset, length;
    unsigned rc;
    bool os2_only;  // a DOS call cannot say it (a negative number)
};

const step steps[] = {
    {"lock", 0, 10, 0, false},
    {"lock", 5, 10, 33, false},      // overlaps its own
    {"lock", 0, 10, 33, false},      // the same range again
    {"lock", 10, 10, 0, false},      // the next bytes: no overlap
    {"unlock", 0, 5, 33, false},     // part of a range locked
    {"unlock", 0, 20, 33, false},    // two ranges locked, as one
    {"unlock", 100, 10, 33, false},  // never locked
    {"unlock", 0, 10, 0, false},
    {"unlock", 0, 10, 33, false},  // no longer locked
    {"lock", 0, 10, 0, false},     // free again
    {"read", 5, 10, 0, false},     // its own locks keep nothing out
    {"write", 5, 10, 0, false},
    {"lock", -1, 10, 87, true},  // before the start of the file
    {"lock", 0, -1, 87, true},   // a negative length
    {"unlock", -10, 10, 87, true},
    {"lock", 1090, 20, 33, false},  // over the end of the other's
                                    // shared range
    {"lock", 2050, 10, 33, false},  // inside the other's exclusive range
    {"read", 1000, 10, 0, false},   // a shared lock keeps out writes only
    {"write", 1000, 10, 33, false},
    {"read", 2000, 10, 33, false},  // an exclusive one, both
    {"write", 2090, 20, 33, false},
    {"read", 3000, 10, 0, false},
    {"write", 3000, 10, 0, false},
    {"lock", 3000, 100, 0, false},
};

struct probe {
    std::string program;               // the program under test it answers for
    std::vector<std::string> command;  // empty: missing
    std::string missing;
    bool os2;
};

std::vector<probe> probes() {
    std::vector<probe> v = {
        {"os2_standin", harness::built_program(LOCKS_OS2_STANDIN), "", true},
        {"dos_standin", harness::built_program(LOCKS16_STANDIN), "", false},
    };
    // LOCKS.EXE lies beside ZOREK.EXE, which os2_host runs.
    if (harness::has_program("os2_lx")) {
        const harness::program& lx = harness::program_named("os2_lx");
        std::vector<std::string> command = lx.command;
        const size_t slash = command.back().rfind('/');
        command.back() = command.back().substr(0, slash + 1) + "LOCKS.EXE";
        v.push_back({"os2_lx", command, lx.missing, true});
    }
    return v;
}

void PrintTo(const probe& p, std::ostream* os) { *os << p.program; }

class Probe : public testing::TestWithParam<probe> {};

TEST_P(Probe, AnswersAsTheSystemDoes) {
    const probe& p = GetParam();
    if (!p.missing.empty()) GTEST_SKIP() << p.missing;
    harness::scratch_dir dir;
    dir.put("DATA.BBS", std::string(4096, '.'));
    const harness::lock_holder shared(dir.file("DATA.BBS"), 1000, 100, {}, true);
    const harness::lock_holder exclusive(dir.file("DATA.BBS"), 2000, 100);
    std::vector<std::string> args = {dir.file("DATA.BBS")};
    std::string want;
    for (const step& s : steps) {
        if (s.os2_only && !p.os2) continue;
        args.push_back(std::string(s.what) + ":" + std::to_string(s.offset) + ":" +
                       std::to_string(s.length));
        want += args.back() + " " + std::to_string(s.rc) + "\n";
    }
    const harness::outcome o = harness::run(harness::tool(p.program, p.command), dir.path(), args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // Each step beside its answer, so that a failure shows which.
    std::string got;
    size_t from = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const size_t end = o.out.find("\r\n", from);
        got += args[i] + " " +
               (end == std::string::npos ? "(none)" : o.out.substr(from, end - from)) + "\n";
        if (end != std::string::npos) from = end + 2;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(from, o.out.size()) << "more lines than steps: " << o.out;
}

INSTANTIATE_TEST_SUITE_P(FileLocks, Probe, testing::ValuesIn(probes()),
                         [](const testing::TestParamInfo<probe>& info) {
                             return info.param.program;
                         });

}  // namespace
