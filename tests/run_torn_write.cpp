// A hang-up, an interrupt, a request to terminate, or one of the two
// signals the C library keeps for itself (32 and 33, which its sigprocmask()
// will not block), coming while the caller's record is written, must not
// leave it half new, half old.  The record lies across a 4096-byte boundary
// of the file, with its list ending just before it, so that a write the
// kernel stopped between the pages would leave a made-up area "LO" behind.
//
// Two kinds of case, on every build that runs as a process of this machine
// (the native zorek, both stand-ins, ZOREK.EXE under the loader):
//   Aimed: the run goes under strace, which holds the record's write back
//     for a while before it starts; the signal is sent then.  The run must
//     end by that signal (status 128 + its number) only after it let go of
//     the lock, and leave the record new and whole.  The DOS stand-in,
//     which as DOS with BREAK ON acts on a signal between any two calls of
//     interrupt 21h, meets it with BREAK turned off, as ZOREK16.COM turns
//     it from before the lock to after the unlock.
//   At random moments: runs are ended at a random time within the window
//     where their record is written; the tag file must always be the old
//     one or the new one.  The window is found first by signalling runs
//     across the whole length of a run: it is where some of them end with
//     the old record and some with the new.  ZOREK_TORN_RUNS sets the runs
//     per signal (100 by default; 1000 makes 3000 signals per build).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

using namespace harness;

namespace {

// Record 1 at 4000 (the record length); its list ends at 4093, so that the
// entry "\x01LOCAL\0" would go 3 bytes before the boundary and 4 after.
const uint16_t spacing = 4000;
const std::string list = E(std::string(36, 'A')) + E(std::string(17, 'B'));
static_assert(4000 + 38 + 37 + 18 == 4093, "the list ends 3 bytes before the page boundary");

std::string old_tags() { return tag_file({{"Kim Archer", E("SYSOP")}, {caller, list}}, spacing); }
std::string new_tags() {
    return tag_file({{"Kim Archer", E("SYSOP")}, {caller, list + E("LOCAL")}}, spacing);
}

void put_bbs(const scratch_dir& dir) { dir.put(bbs(old_tags(), 1)); }

// The programs here: processes of this machine, whose signals are real.
std::vector<program> signalled_programs() { return programs_with(host_signals); }

// Each signal, and its name in strace's log.  32 and 33 have no names in
// <signal.h>: the C library keeps them for its threads (cancellation, set*id)
// and starts SIGRTMIN above them, but to the kernel they are signals like any
// other, whose default action ends the process.
struct signal_case {
    int number;
    const char* name;
    const char* strace_name;
};
const signal_case signals[] = {{SIGHUP, "SIGHUP", "SIGHUP"},
                               {SIGINT, "SIGINT", "SIGINT"},
                               {SIGTERM, "SIGTERM", "SIGTERM"},
                               {32, "signal 32", "SIGRTMIN"},
                               {33, "signal 33", "SIGRT_1"}};

int runs_per_signal() {
    const char* v = getenv("ZOREK_TORN_RUNS");
    return v && *v ? atoi(v) : 100;
}

std::string strace_path() { return find_on_path("strace"); }

// The one child of pid (the program strace started).
pid_t child_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    in >> child;
    return child;
}

class TornWrite : public testing::TestWithParam<program> {};

class TornWriteAimed : public TornWrite {};

TEST_P(TornWriteAimed, SignalAimedIntoTheWriteWaitsForTheUnlock) {
    const program& p = GetParam();
    if (!p.missing.empty()) GTEST_SKIP() << p.missing;
    if (strace_path().empty()) GTEST_SKIP() << "strace not found on PATH";
    for (const signal_case& c : signals) {
        const int sig = c.number;
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        put_bbs(dir);
        side_file log;
        launch how;
        // The record's write waits 300 ms before it begins.
        how.prefix = {strace_path(),
                      "-f",
                      "-qq",
                      "-o",
                      log.path,
                      "-e",
                      "trace=write,fcntl,fcntl64,rt_sigprocmask",
                      "-e",
                      "inject=write:delay_enter=300000"};
        running r = start(p, dir.path(), {"/mlocal"}, how);
        // Wait for the record's write to be begun (strace shows a call as it
        // enters), then send the signal while it is held back.
        bool aimed = false;
        for (int k = 0; k < 500 && !aimed; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            const std::string l = slurp(log.path);
            const size_t lock = l.find("F_WRLCK");
            if (lock != std::string::npos && l.find(", 386", lock) != std::string::npos)
                aimed = true;
        }
        ASSERT_TRUE(aimed) << slurp(log.path);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pid_t target = child_of(r.child.pid);
        ASSERT_GT(target, 0);
        ASSERT_EQ(kill(target, sig), 0);
        outcome o = finish(r);
        const std::string l = slurp(log.path);
        // qemu-user, which runs another machine's build, keeps the host's
        // real-time signals from 32 on for itself and delivers a guest's
        // under other numbers: there the first signal strace shows is the
        // one sent, whatever its host name.
        const bool emulated = p.runner == "emulator";
        const size_t delivered =
            l.find(emulated ? std::string("--- SIG") : std::string("--- ") + c.strace_name + " ");
        ASSERT_NE(delivered, std::string::npos) << l;
        // The unlock itself, not a lock query that found the range free.
        std::smatch unlocked;
        ASSERT_TRUE(std::regex_search(l, unlocked, std::regex("SETLK(64)?, \\{l_type=F_UNLCK")))
            << l;
        EXPECT_LT(static_cast<size_t>(unlocked.position(0)), delivered)
            << "the signal took effect before the unlock:\n"
            << l;
        EXPECT_EQ(dir.get("MTAG.BBS"), new_tags());
        // strace ends as its program did: by the same signal (under qemu, by
        // the host signal it stands for).
        if (emulated && sig >= 32) {
            EXPECT_GT(o.status, 128) << o.err;
        } else {
            EXPECT_EQ(o.status, 128 + sig) << o.err;
        }
    }
}

// How long one run takes, unhindered: the span the signals are spread over.
double run_seconds(const program& p) {
    scratch_dir dir;
    put_bbs(dir);
    const auto t0 = std::chrono::steady_clock::now();
    outcome o = run(p, dir.path(), {"/mlocal"});
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dir.get("MTAG.BBS"), new_tags());
    return std::chrono::duration<double>(t1 - t0).count();
}

enum class left { old_record, new_record, torn };

// A run sent the signal wait seconds after its start, and what it left.
left signalled_run(const program& p, int sig, double wait) {
    scratch_dir dir;
    put_bbs(dir);
    running r = start(p, dir.path(), {"/mlocal"}, launch{});
    struct timespec ts = {0, static_cast<long>(wait * 1e9)};
    nanosleep(&ts, nullptr);
    kill(r.child.pid, sig);
    finish(r);
    const std::string tags = dir.get("MTAG.BBS").value_or("");
    return tags == old_tags()   ? left::old_record
           : tags == new_tags() ? left::new_record
                                : left::torn;
}

// The moments after a run's start within which its record is written: runs
// signalled across [0, span] in twenty slices; the window runs from the
// slice before the first in which a quarter or more of them left the new
// record to the slice after the first one from there in which a tenth or
// fewer left the old one (a late straggler of a loaded machine does not
// stretch it).  Without such a window, the whole span.
struct window {
    double from, to;
};

window write_window(const program& p, double span, std::mt19937& random) {
    const int slices = 20, runs_per_slice = 12;
    std::vector<int> old_in(slices), new_in(slices);
    for (int k = 0; k < slices * runs_per_slice; ++k) {
        const int slice = k % slices;
        std::uniform_real_distribution<double> in_slice(span * slice / slices,
                                                        span * (slice + 1) / slices);
        const double wait = in_slice(random);
        const left l = signalled_run(p, SIGHUP, wait);
        if (l == left::old_record) ++old_in[slice];
        if (l == left::new_record) ++new_in[slice];
        // These are signals into the run too.
        EXPECT_TRUE(l != left::torn)
            << "a hang-up " << wait * 1e3 << " ms into a run tore the record";
    }
    int first = 0;
    while (first < slices && new_in[first] * 4 < runs_per_slice) ++first;
    int last = first;
    while (last < slices && old_in[last] * 10 > runs_per_slice) ++last;
    if (first == slices || last == slices) return {0, span};
    first = std::max(first - 1, 0);
    last = std::min(last + 1, slices - 1);
    return {span * first / slices, span * (last + 1) / slices};
}

TEST_P(TornWrite, SignalsAtRandomMomentsLeaveTheOldOrTheNewRecord) {
    const program& p = GetParam();
    if (!p.missing.empty()) GTEST_SKIP() << p.missing;
    const double span = run_seconds(p);
    std::mt19937 random(12345);
    const window w = write_window(p, span, random);
    printf("%s: a run takes %.3f ms; its record is written %.3f to %.3f ms after its start\n",
           p.name.c_str(), span * 1e3, w.from * 1e3, w.to * 1e3);
    std::uniform_real_distribution<double> moment(w.from, w.to);
    const int runs = runs_per_signal();
    for (const signal_case& c : signals) {
        const int sig = c.number;
        int old_record = 0, new_record = 0, torn = 0;
        for (int k = 0; k < runs; ++k) {
            switch (signalled_run(p, sig, moment(random))) {
            case left::old_record:
                ++old_record;
                break;
            case left::new_record:
                ++new_record;
                break;
            case left::torn:
                ++torn;
                break;
            }
        }
        printf("%s, %s: %d runs, %d old, %d new, %d torn\n", p.name.c_str(), c.name, runs,
               old_record, new_record, torn);
        EXPECT_EQ(torn, 0) << c.name;
        EXPECT_EQ(old_record + new_record + torn, runs);
    }
}

std::string name_of(const testing::TestParamInfo<program>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Builds, TornWrite, testing::ValuesIn(signalled_programs()), name_of);
INSTANTIATE_TEST_SUITE_P(Builds, TornWriteAimed, testing::ValuesIn(signalled_programs()), name_of);

}  // namespace
