// The one case type of the tests, the one check of a finished run against
// it, and the tables: every table is a list of cases, and each case that a
// program under test runs (it has every trait the case needs) is a test of
// its own of that program, named <Table>/<Suite>.Run/<program>_<case>.
//
// A case is a row (the arguments, the files before, the status, the
// standard output and error lines and the files after) plus what its host
// needs: how the streams are set, what kind of file a BBS file is, a lock
// another process holds, what a DOS host is told, the faults a stand-in's
// calls suffer and the calls its trace must show, a sweep of faults, a
// system error to inject.  Each program under test runs it through its
// runner (declared with its test bed, tests/<bed>/test_bed.cmake): a
// command prefix starts it as a process on real files here; a batch runner
// (DOSBox, FreeDOS, tests/batch.h) has run every case of its program in as
// few starts of its host as it can and hands back this case's status,
// streams and files.
#ifndef ZOREK_TESTS_CASES_H
#define ZOREK_TESTS_CASES_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace harness {

// What stands where a BBS file should be.
enum class file_as { usual, fifo, directory };

// Who holds a lock on a range of a BBS file while the case runs: another
// process of the program's own system (this test binary started again; for
// DOS, the launcher that starts the program), a Windows program under Wine
// (LOCKHOLD.EXE, where zorek.exe is built), an OS/2 program under os2_host
// (HOLD.EXE), which opens the file in a sharing mode of its own, or
// another machine of the file servers' (tests/nodes/: the other GlusterFS
// client's lock, an SMB node's on Samba).
enum class holder { another_process, windows_process, os2_program, other_machine };

struct held_lock {
    std::string file = "MTAG.BBS";
    // length 0: to the end and beyond (POSIX); for an OS/2 program, no lock
    // at all, the file held open.
    int64_t offset = 0, length = 0;
    holder by = holder::another_process;
    uint32_t os2_open_mode = 0x42;  // an OS/2 program's: read-write, deny-none
    // Another process of this machine's lock is shared (a POSIX read lock),
    // not exclusive: a kind no DOS program takes.
    bool shared = false;
    // A POSIX process (this test binary again) holds the whole file under an
    // exclusive lock while the OS/2 program opens it, and lets go before the
    // run.
    bool opened_under_a_posix_lock = false;
    // The holder lets go after the first run, before the second.
    bool released_before_again = false;
};

// What a DOS host is told beyond the arguments.
struct dos_setup {
    std::string program;                 // "": ZOREK16.COM; else a DOS path (C:\BIN\ARGV.COM)
    std::optional<std::string> tail;     // the command tail itself, not the arguments joined
    std::optional<std::string> cmdline;  // CMDLINE for the run, possibly empty; none: absent
    std::optional<bool> break_before;    // BREAK set on or off before, to be as it was after
    bool dots = false;                   // the memory the program gets filled with '.' first
    bool write_protected = false;        // the run's folder on a write-protected disk
    bool typed = false;                  // the line typed in a batch file, no launcher between
    // The program's own calls of interrupt 21h, noted by the launcher; the
    // run's files afterwards hold those on the tag file as dos_calls_file,
    // one a line (tests/dos/dos_batch.h), which want.after names.
    bool calls = false;
};
// Where the run's files hold the calls a case with dos.calls asks for: in
// the parent folder of the run's, where no case puts a file of that name.
inline const std::string dos_calls_file = "../CALLS";

// What a run must end with.  '\n' line ends, the program's own written for
// each; out is the whole standard output, banner included.
struct expected {
    int status = 0;
    std::string out, err;
    files after;  // the files the run changes, whole
    // On a stand-in (standin), where asked: the calls of the run as its
    // trace shows them, each by its kind (open, read, write, lock, flush,
    // close), a write on handle 1 or 2 as "console" and a question of the
    // drive map as "drive:" and its letter; the handles' queries, the
    // seeks, the section's calls and the exit are left out (calls_shown()).
    std::vector<std::string> calls = {};
    // On a stand-in, where asked: the section that holds off termination
    // opens before the lock and closes after the record's last call, and
    // holds nothing but calls on the record; on DOS, BREAK is got, turned
    // off and put back as it was.
    bool section = false;
    // Standard error holds the stand-in's own words, with its own line
    // ends, not the program's.
    bool err_of_the_standin = false;
};

// The two endings most rows have: the area tagged now, with the files the
// run changes, and a refusal, the error line (without its line end) after
// the banner, status 2, nothing changed.
expected tagged_now(const std::string& area, const files& after);
expected refused(const std::string& error);

struct test_case {
    std::string title;
    std::vector<std::string> args;
    files before;  // a name with a '/' is in a folder
    expected want;
    uint64_t needs = 0;  // the traits a program must have, beyond those the case shows
    // How the streams are set (usual, closed, a broken pipe), a file-size
    // limit, the environment; merged puts standard error into standard
    // output's file, want.out then holding both in the order written.
    launch how;
    bool merged = false;
    file_as user_file = file_as::usual, tag_file = file_as::usual;
    std::optional<held_lock> lock;
    // Where the system refuses reads and writes into another's locked range
    // (mandatory_locks), what the run ends with instead of want.
    std::optional<expected> with_mandatory_locks;
    dos_setup dos;
    // A second run with the same arguments in the same folder, after the
    // first, and what it must end with.
    std::optional<expected> again;
    // The faults the run's calls suffer on a stand-in (standin), as
    // ZOREK_STANDIN_FAULTS takes them but with a call's kind for its name
    // ("lock=error:33", "read#3=short:100"): each program's own call names
    // stand in for them.
    std::string faults;
    // Every call of the run made to fail in turn on a stand-in, each a run
    // of its own that ends as its failure calls for (sweep_and_check()).
    bool sweep = false;
    // A real error of the system (posix_calls), injected by strace into a
    // call of the run and the ones after it, calls in all: the first call
    // named call after the tag file's open whose traced line holds part (%d
    // for the tag file's descriptor).  Where it stands among the calls of
    // its name comes from a traced run of the case without it, so that a
    // dynamic loader's calls (the sanitizer build's) do not count.
    struct injected_error {
        std::string call, part, error;
        int calls = 1;
    };
    std::optional<injected_error> inject;
    // The file servers that keep the run's files (tests/nodes/:
    // "gluster-replica", "gluster-one", "samba"): the run is made on a node
    // of a bed of its own, and the files afterwards are the servers'
    // copies, which must all be alike; "" for this machine's own disk.
    std::string servers;
};
void PrintTo(const test_case& c, std::ostream* os);

// A name DOS keeps as it is: 8.3, capitals, and only the characters a
// short name may hold (a DOS host's disk holds no other; any_file_names).
bool dos_name(const std::string& name);

// The calls of a stand-in's trace as expected::calls shows them.
std::vector<std::string> calls_shown(const std::vector<call>& trace);

// The traits a case needs: those it names, and those that what it does
// shows (an argument no DOS command tail can carry, a stream set, a FIFO,
// a lock another process holds and what kind, a DOS tail and what a DOS
// host is told).  Where a case runs is decided by these alone (runs()).
uint64_t needs_of(const test_case& c);

// One run of a case as its runner saw it end.
struct finished {
    outcome o;
    files after;  // every file of the folder (and its parent) afterwards
    // The names in the folder before and after the run, FIFOs and folders
    // among them; empty where the runner cannot see them.
    std::vector<std::string> names_before, names_after;
    std::string break_after;  // a DOS host's BREAK afterwards, when the case set it
    std::vector<call> calls;  // a stand-in's trace, where the case looks at it
    std::string problem;      // what kept the host from running it to its end, or ""
};

// The runs of a case: the first, and the second where it asks for one.
std::vector<finished> run_case(const program& p, const std::string& table, const test_case& c);

// Every check of a finished run against the case: the status, each stream
// that can be read, every file afterwards, no file made or removed.
void check(const program& p, const test_case& c, const expected& want, const finished& f);

// What the case must end with on this program.
const expected& expected_of(const program& p, const test_case& c);

// A runner of cases on file servers (test_case::servers): the runs of the
// case, as run_case() gives them.  The nodes' test binary registers it.
using server_runner = std::vector<finished> (*)(const program& p, const test_case& c);
void register_server_runner(server_runner r);

// A run of the case under strace (as it is, nothing injected): its status,
// its system calls, a line each, and the tag file's descriptor, that of the
// last open of MTAG.BBS ("" if none).  A failure of the test where there
// is no strace.
struct strace_run {
    int status = -1;
    std::vector<std::string> lines;
    std::string tag_fd;
};
strace_run strace_of(const program& p, const test_case& c);

// The fault sweep of a case (tests/fault_sweep.cpp): its run, traced, must
// end as the case says; then each of its calls fails in turn.
void sweep_and_check(const program& p, const std::string& table, const test_case& c);

// Runs the case on the program and checks every run (the sweep of a case
// that asks for one).
void run_and_check(const program& p, const std::string& table, const test_case& c);

// --- Tables -------------------------------------------------------------------

// A table's cases, made once.
using case_list = const std::vector<test_case>& (*)();

// A table: its name and its suite, which name its tests, and its cases.
struct table {
    std::string name, suite;
    case_list cases;
};

// Every table of this test binary; a batch runner runs the cases of all
// of them that its program runs, in one start.
void register_table(const table& t);
const std::vector<table>& tables();

// Whether a program under test runs a case: it has every trait the case
// needs (needs_of()).  That alone decides it.
bool runs(const program& p, const test_case& c);

// Registers every table's cases as tests, before the tests run: each case
// that a program under test runs is the test <table>/<suite>.Run/
// <program>_<case>.  A program that is missing here (its host, its bed or
// its file; programs.inc says why) gets none: its one test that says why
// it skips is CTest's (tests/CMakeLists.txt), so that a missing bed shows
// once, not once for each of its cases.
void register_tables();

struct table_registration {
    table_registration(const char* name, const char* suite, case_list cases) {
        register_table({name, suite, cases});
    }
};

}  // namespace harness

// A table: every case of CASES (a case_list), a test of each program under
// test that runs it, TABLE/SUITE.Run/<program>_<case>.
#define ZOREK_TABLE(TABLE, SUITE, CASES) \
    static const harness::table_registration TABLE##_##SUITE##_table(#TABLE, #SUITE, CASES)

#endif
