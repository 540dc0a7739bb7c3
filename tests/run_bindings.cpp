// The OS/2 and DOS bindings on their stand-ins: what the logic meets when
// the system refuses a lock, the calls a run makes, and how their console
// looks.  The failed and short reads and writes are the fault sweep's
// (run_fault_sweep.cpp).  With no stand-in build registered the suite is
// not instantiated, which Google Test reports as a failure.
// Faults and traces go through the stand-ins' variables, described in
// platform/standin/faults.h.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"

using harness::program;

namespace {

using harness::banner;
using harness::call;
using harness::caller;
using harness::E;

// The tests run once per build on a stand-in, by name.
std::vector<std::string> standin_programs() {
    std::vector<std::string> v;
    for (const program& p : harness::programs_with(harness::standin)) v.push_back(p.name);
    return v;
}

const std::string tags_before = harness::three_users(E("NETMAIL") + E("FILES"));
const std::string tags_after = harness::three_users(E("NETMAIL") + E("FILES") + E("LOCAL"));

void put_bbs(const harness::scratch_dir& dir) { dir.put(harness::bbs(tags_before)); }

// The calls a plain run makes, from its trace.
std::vector<call> trace_run(const program& p, const std::vector<std::string>& args) {
    harness::scratch_dir dir;
    put_bbs(dir);
    harness::side_file trace;
    harness::outcome o = harness::run(p, dir.path(), args, {"ZOREK_STANDIN_TRACE=" + trace.path});
    EXPECT_EQ(o.status, 0) << o.err;
    return harness::read_trace(trace.path);
}

// The program run with its standard output to out_path and standard error to
// err_path (or to the same file, when err_path is empty); returns the status.
int run_redirected(const program& p, const std::string& dir, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& out_path,
                   const std::string& err_path = "") {
    harness::launch how;
    how.env = env;
    how.out_path = out_path;
    how.err_path = err_path.empty() ? out_path : err_path;
    return harness::run(p, dir, args, how).status;
}

class Bindings : public testing::TestWithParam<std::string> {
  protected:
    const program& p = harness::program_named(GetParam());
};

// --- The lock on the caller's record ---------------------------------------

enum lock_outcome {
    refused,
    tagged,
    record_unreadable
};  // unreadable: the system refused the read

struct lock_case {
    std::string title;
    std::vector<std::string> env;
    bool other_holds_record;  // another process holds bytes 386 to 771
    lock_outcome expected;
};

std::vector<lock_case> lock_cases(const program& p) {
    const std::string lock = "ZOREK_STANDIN_FAULTS=" + harness::call_name(p, "lock") + "=error:";
    // A lock held by another process is one of the lock tests of every build.
    std::vector<lock_case> c = {
        {"lock_violation", {lock + "33"}, false, refused},
        {"sharing_violation", {lock + "32"}, false, refused},
        {"unforeseen_error_writes_nothing", {lock + "5"}, false, refused},
        {"invalid_function_cannot_lock", {lock + "1"}, false, tagged},
        // Unlocked, the tool still meets the other's lock on the bytes.
        {"cannot_lock_and_another_holds_record", {lock + "1"}, true, record_unreadable},
    };
    if (harness::call_name(p, "lock") == "DosSetFileLocks") {
        c.push_back({"not_supported_cannot_lock", {lock + "50"}, false, tagged});
    } else {
        c.push_back({"network_not_supported_writes_nothing", {lock + "50"}, false, refused});
        c.push_back({"no_file_sharing", {"ZOREK_STANDIN_DOS_NO_SHARING=1"}, false, tagged});
        // Such a DOS has no locks at all, nor does it see the other's.
        c.push_back({"no_file_sharing_ignores_other_locks",
                     {"ZOREK_STANDIN_DOS_NO_SHARING=1"},
                     true,
                     tagged});
    }
    return c;
}

TEST_P(Bindings, LockOutcomes) {
    for (const lock_case& k : lock_cases(p)) {
        SCOPED_TRACE(k.title);
        harness::scratch_dir dir;
        put_bbs(dir);
        harness::outcome o;
        if (k.other_holds_record) {
            harness::lock_holder other(dir.file("MTAG.BBS"), 386, 386);
            o = harness::run(p, dir.path(), {"/mlocal"}, k.env);
        } else {
            o = harness::run(p, dir.path(), {"/mlocal"}, k.env);
        }
        switch (k.expected) {
        case refused:
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.out, harness::lines(p, banner));
            EXPECT_EQ(o.err, harness::lines(p, "Unable to lock MTAG.BBS\n"));
            EXPECT_TRUE(dir.get("MTAG.BBS") == tags_before) << "the tag file was changed";
            break;
        case tagged:
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, harness::lines(p, banner + "LOCAL now tagged.\n"));
            EXPECT_EQ(o.err, "");
            EXPECT_TRUE(dir.get("MTAG.BBS") == tags_after) << "the area was not appended";
            break;
        case record_unreadable:
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.out, harness::lines(p, banner));
            EXPECT_EQ(o.err, harness::lines(p, "Unable to read MTAG.BBS\n"));
            EXPECT_TRUE(dir.get("MTAG.BBS") == tags_before) << "the tag file was changed";
            break;
        }
    }
}

// --- The calls themselves ----------------------------------------------------

// Each operation of the run is one request of the system, asked once; the
// console's block goes out only when the run ends.
TEST_P(Bindings, OneRequestPerOperation) {
    std::vector<std::string> file_calls;
    bool console_before_end = false;
    std::vector<call> calls = trace_run(p, {"/mlocal"});
    ASSERT_FALSE(calls.empty());
    const unsigned exit_call = calls.back().kind == "exit" ? calls.back().n : 0;
    EXPECT_NE(exit_call, 0u) << "the run did not end through the exit call";
    for (const call& c : calls) {
        if (c.kind == "write" && c.on_console()) {
            console_before_end = console_before_end || c.n + 1 != exit_call;
            continue;
        }
        if (c.kind == "open" || c.kind == "read" || c.kind == "write" || c.kind == "lock" ||
            c.kind == "flush" || c.kind == "close")
            file_calls.push_back(c.kind);
    }
    const std::vector<std::string> expected = {
        "open",  "read",  "close",           // the user record
        "open",  "read",                     // the record length
        "lock",  "read",                     // the caller's record, locked
        "write", "flush", "lock",  "close",  // written back, flushed, unlocked
    };
    EXPECT_EQ(file_calls, expected);
    EXPECT_FALSE(console_before_end) << "standard output was not kept for the end";
}

// --- The section that holds back termination --------------------------------

// Every way a run goes once it has the record's offset: the section opens
// before the lock and closes after the last call on the record (the unlock,
// where there is one), on the failures as on the rest, and holds nothing
// but calls on the record: no console call, at which DOS with BREAK OFF
// would still act on a break.  On DOS, BREAK is got, turned off, and put
// back as it was (the stand-in starts with it on, or off).
struct section_case {
    const char* title;
    std::vector<std::string> args;
    const char* kind;  // the call faulted, by kind and ordinal; "" for none
    int k;
    const char* effect;
};

const section_case section_cases[] = {
    {"tags", {"/mlocal"}, "", 0, ""},
    {"already_tagged", {"/mfiles"}, "", 0, ""},
    {"record_held", {"/mlocal"}, "lock", 1, "error:33"},
    {"no_locking", {"/mlocal"}, "lock", 1, "error:1"},
    {"seek_to_record_fails", {"/mlocal"}, "seek", 1, "error:5"},
    {"record_read_fails", {"/mlocal"}, "read", 3, "error:5"},
    {"record_read_short", {"/mlocal"}, "read", 3, "short:100"},
    {"seek_before_write_fails", {"/mlocal"}, "seek", 2, "error:5"},
    {"write_fails", {"/mlocal"}, "write", 1, "error:5"},
    {"write_short", {"/mlocal"}, "write", 1, "short:100"},
    {"flush_fails", {"/mlocal"}, "flush", 1, "error:5"},
    {"unlock_fails", {"/mlocal"}, "lock", 2, "error:5"},
};

TEST_P(Bindings, TerminationHeldFromBeforeTheLockToAfterTheUnlock) {
    const bool dos = harness::call_name(p, "lock") == "5Ch";
    for (const section_case& k : section_cases) {
        for (const bool break_off_before : {false, true}) {
            if (break_off_before && !dos) continue;
            SCOPED_TRACE(std::string(k.title) + (break_off_before ? ", BREAK OFF before" : ""));
            harness::scratch_dir dir;
            put_bbs(dir);
            harness::side_file trace;
            std::vector<std::string> env = {"ZOREK_STANDIN_TRACE=" + trace.path};
            if (*k.kind)
                env.push_back("ZOREK_STANDIN_FAULTS=" + harness::call_name(p, k.kind) + "#" +
                              std::to_string(k.k) + "=" + k.effect);
            if (break_off_before) env.push_back("ZOREK_STANDIN_DOS_BREAK_OFF=1");
            harness::run(p, dir.path(), k.args, env);
            const std::vector<call> calls = harness::read_trace(trace.path);
            ASSERT_FALSE(calls.empty());
            if (*k.kind) {
                bool faulted = false;
                for (const call& c : calls) faulted = faulted || c.note == k.effect;
                EXPECT_TRUE(faulted) << "the fault met no call";
            }

            // Where the section opens and closes, by place in the trace.
            size_t opens = 0, closes = 0;
            int openings = 0, closings = 0;
            std::vector<std::string> break_states;
            for (size_t i = 0; i < calls.size(); ++i) {
                const call& c = calls[i];
                if (c.kind == "defer") opens = i, ++openings;
                if (c.kind == "allow") closes = i, ++closings;
                if (c.kind == "break") {
                    break_states.push_back(c.note);
                    // The second turns BREAK off, the third puts it back.
                    if (break_states.size() == 2) opens = i, ++openings;
                    if (break_states.size() == 3) closes = i, ++closings;
                }
            }
            ASSERT_EQ(openings, 1);
            ASSERT_EQ(closings, 1);
            ASSERT_LT(opens, closes);
            if (dos) {
                const std::string before = break_off_before ? "break:off" : "break:on";
                EXPECT_EQ(break_states, (std::vector<std::string>{before, "break:off", before}));
            }

            // Inside: the record's calls only; outside: none of them.
            int record_calls = 0;
            for (size_t i = 0; i < calls.size(); ++i) {
                const call& c = calls[i];
                const bool on_record = c.kind == "lock" || c.kind == "seek" || c.kind == "flush" ||
                                       (c.kind == "read" && c.of_name >= 3) ||
                                       (c.kind == "write" && !c.on_console());
                if (i > opens && i < closes) {
                    EXPECT_TRUE(on_record) << "call " << c.n << " " << c.name << " on handle "
                                           << c.handle << " inside the section";
                    ++record_calls;
                } else {
                    EXPECT_FALSE(on_record)
                        << "call " << c.n << " " << c.name << " outside the section";
                }
            }
            EXPECT_GT(record_calls, 0) << "the lock at least";
            EXPECT_EQ(calls.back().kind, "exit");
        }
    }
}

// --- The console -------------------------------------------------------------

bool has_lone_lf(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return true;
    return false;
}

struct interleave_case {
    const char* title;
    std::vector<std::string> args;
    bool user_file;
    int status;
    std::string both;  // standard error and output as they arrive in one file
};

const interleave_case interleave_cases[] = {
    {"error_lines_come_first",
     {"/x", "/mlocal"},
     false,
     2,
     "Unknown switch: /x\nUnable to open LASTUSER.BBS\n" + banner},
    {"output_written_when_main_returns",
     {"/x", "/mlocal", "/q"},
     true,
     0,
     "Unknown switch: /x\nUnknown switch: /q\n" + banner + "LOCAL now tagged.\n"},
    {"no_area",
     {"/mfoo", "/m"},
     false,
     2,
     "No area to tag.  You must specify a /m parameter.\n" + banner},
};

TEST_P(Bindings, StandardErrorOvertakesRedirectedOutput) {
    for (const interleave_case& k : interleave_cases) {
        SCOPED_TRACE(k.title);
        harness::scratch_dir dir;
        dir.put("MTAG.BBS", tags_before);
        if (k.user_file) dir.put("LASTUSER.BBS", harness::user_record(caller, 1));
        harness::side_file both;
        EXPECT_EQ(run_redirected(p, dir.path(), k.args, {}, both.path), k.status);
        const std::string got = harness::slurp(both.path);
        EXPECT_EQ(got, harness::lines(p, k.both));
        EXPECT_FALSE(has_lone_lf(got));
    }
}

// Redirected, standard output goes out in blocks of 512 bytes; on a
// character device every line goes out at once.
TEST_P(Bindings, OutputBlocksAndDevices) {
    std::string list;
    while (list.size() + 2 <= 347) list += E("A");  // 173 hits
    std::string expected = banner;
    for (size_t i = 0; i < list.size() / 2; ++i) expected += "A already tagged.\n";
    expected = harness::lines(p, expected);

    harness::scratch_dir dir;
    dir.put(harness::bbs(harness::three_users(list)));
    {
        harness::side_file out, err, trace;
        EXPECT_EQ(run_redirected(p, dir.path(), {"/ma"}, {"ZOREK_STANDIN_TRACE=" + trace.path},
                                 out.path, err.path),
                  0);
        const std::string got = harness::slurp(out.path);
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(has_lone_lf(got));
        size_t writes = 0;
        for (const call& c : harness::read_trace(trace.path))
            if (c.kind == "write" && c.handle == "1") ++writes;
        EXPECT_EQ(writes, (expected.size() + 511) / 512);
    }
    {
        harness::side_file err, trace;
        EXPECT_EQ(run_redirected(p, dir.path(), {"/ma"}, {"ZOREK_STANDIN_TRACE=" + trace.path},
                                 "/dev/null", err.path),
                  0);
        std::vector<call> calls = harness::read_trace(trace.path);
        size_t writes = 0, first_write = 0, first_open = 0;
        for (const call& c : calls) {
            if (c.kind == "write" && c.handle == "1" && writes++ == 0) first_write = c.n;
            if (c.kind == "open" && first_open == 0) first_open = c.n;
        }
        EXPECT_EQ(writes, 1 + list.size() / 2) << "one write per line";
        EXPECT_LT(first_write, first_open) << "the banner waited";
    }
}

TEST_P(Bindings, MalformedFaultIsRefused) {
    for (const char* bad :
         {"DosRead", "3=", "0=error:5", "x#0=short:1", "2=error:", "2=fail:5", "2=error:5,"}) {
        SCOPED_TRACE(bad);
        harness::scratch_dir dir;
        put_bbs(dir);
        harness::outcome o =
            harness::run(p, dir.path(), {"/mlocal"}, {std::string("ZOREK_STANDIN_FAULTS=") + bad});
        EXPECT_EQ(o.status, 125);
        EXPECT_EQ(o.err, "zorek stand-in: bad ZOREK_STANDIN_FAULTS: " + std::string(bad) + "\n");
        EXPECT_TRUE(dir.get("MTAG.BBS") == tags_before);
    }
}

INSTANTIATE_TEST_SUITE_P(Standin, Bindings, testing::ValuesIn(standin_programs()),
                         [](const auto& info) { return info.param; });

// --- The phantom drive of a PC with one floppy drive -------------------------

// The DOS binding asks for the drive map (440Eh) before it opens a path that
// names a drive, and opens none on the floppy's letter not in use; a DOS
// without the call (invalid function) gets the open as before, which on the
// stand-in's one-floppy PC is the diskette prompt, reported as the hang it
// is (platform/standin/faults.h).  The files of the paths' names are there
// in the folder, as the stand-in takes them.
struct drive_case {
    const char* title;
    const char* user_path;   // the /l value; the file of that name holds the caller's record
    bool without_drive_map;  // the drive map's call fails with invalid function
    char asked;              // the drive the run asks the map about, or 0 for none
    bool opened;             // the path went to 3Dh
    int status;
    const char* err;
};

const drive_case drive_cases[] = {
    {"phantom_b_refused", "B:\\LASTUSER.BBS", false, 'B', false, 2,
     "Unable to open B:\\LASTUSER.BBS\n"},
    {"phantom_b_lower_case", "b:LASTUSER.BBS", false, 'B', false, 2,
     "Unable to open b:LASTUSER.BBS\n"},
    {"letter_in_use_opened", "A:LASTUSER.BBS", false, 'A', true, 0, ""},
    {"drive_of_one_letter_opened", "c:LASTUSER.BBS", false, 'C', true, 0, ""},
    {"no_drive_not_asked", "LASTUSER.BBS", false, 0, true, 0, ""},
    {"before_dos_3_2_goes_on", "C:LASTUSER.BBS", true, 'C', true, 0, ""},
    {"before_dos_3_2_meets_the_prompt", "B:LASTUSER.BBS", true, 'B', true, 124,
     "Insert diskette for drive B: and press any key when ready\n"
     "zorek stand-in: the run waits here for a key, for ever\n"},
};

class DriveMap : public testing::TestWithParam<std::string> {
  protected:
    const program& p = harness::program_named(GetParam());
};

TEST_P(DriveMap, AskedBeforeAPathOnADriveIsOpened) {
    for (const drive_case& k : drive_cases) {
        SCOPED_TRACE(k.title);
        harness::scratch_dir dir;
        dir.put("MTAG.BBS", tags_before);
        dir.put(k.user_path, harness::user_record(caller, 1));
        harness::side_file trace;
        std::vector<std::string> env = {"ZOREK_STANDIN_TRACE=" + trace.path};
        // Invalid function for every drive-map call: the drive map's calls
        // are those of 44h with a drive note, found in a first run.
        if (k.without_drive_map) {
            harness::side_file first;
            harness::run(p, dir.path(), {"/mlocal", std::string("/l") + k.user_path},
                         {"ZOREK_STANDIN_TRACE=" + first.path});
            std::string faults;
            for (const call& c : harness::read_trace(first.path))
                if (c.note.rfind("drive:", 0) == 0)
                    faults += (faults.empty() ? "" : ",") + std::to_string(c.n) + "=error:1";
            ASSERT_FALSE(faults.empty()) << "no drive-map call to fail";
            env.push_back("ZOREK_STANDIN_FAULTS=" + faults);
        }
        const harness::outcome o =
            harness::run(p, dir.path(), {"/mlocal", std::string("/l") + k.user_path}, env);
        EXPECT_EQ(o.status, k.status);
        EXPECT_EQ(o.err, k.status == 124 ? k.err : harness::lines(p, k.err));
        EXPECT_TRUE(dir.get("MTAG.BBS") == (k.status == 0 ? tags_after : tags_before));
        std::string asked;
        int opens = 0, opens_before_asked = 0;
        for (const call& c : harness::read_trace(trace.path)) {
            // The note follows a fault's effect.
            const size_t drive = c.note.find("drive:");
            if (drive != std::string::npos) asked += c.note.substr(drive + 6, 1);
            if (c.kind == "open") {
                ++opens;
                if (asked.empty()) ++opens_before_asked;
            }
        }
        EXPECT_EQ(asked, k.asked ? std::string(1, k.asked) : "") << "the drives asked about";
        // The user file's open, then the tag file's, unless the run stopped
        // at the first.
        EXPECT_EQ(opens, k.opened ? (k.status == 124 ? 1 : 2) : 0);
        if (k.asked) {
            EXPECT_EQ(opens_before_asked, 0) << "opened before the drive map was asked";
        }
    }
}

std::vector<std::string> one_floppy_standins() {
    std::vector<std::string> v;
    for (const program& p : harness::programs_with(harness::standin | harness::one_floppy))
        v.push_back(p.name);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Standin, DriveMap, testing::ValuesIn(one_floppy_standins()),
                         [](const auto& info) { return info.param; });

}  // namespace
