// Running the built programs as a user would: real files in a fresh
// directory, a real process, its streams captured byte for byte; and the
// fixtures every test of the programs shares.
#ifndef ZOREK_TESTS_HARNESS_H
#define ZOREK_TESTS_HARNESS_H

#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "banner.h"
#include "bbs_files.h"
#include "process.h"

namespace harness {

// The traits (tests/traits.def, where each is declared and said what it
// is): what a program under test can express beyond the plain runs, so
// that a row runs only where its program and host can set it up.
namespace trait_index {
enum : unsigned {
#define ZOREK_TRAIT(name) name,
#include "traits.def"
#undef ZOREK_TRAIT
    count
};
static_assert(count <= 64, "a trait is a bit of 64");
}  // namespace trait_index

enum trait : uint64_t {
#define ZOREK_TRAIT(name) name = uint64_t{1} << trait_index::name,
#include "traits.def"
#undef ZOREK_TRAIT
};

// The traits of a list of names between commas ("none" for none), as
// programs.inc gives them; an unknown name is an error.
uint64_t traits_of(const std::string& list);

// A program under test: one build of the tool as one runner runs it
// (cmake/programs.cmake), and the line end its console writes.  A command
// prefix runner makes the command the program after the host that runs it
// (none, qemu-user, the loader, Wine); a batch runner's command is the
// program's file.
struct program {
    std::string name;
    std::vector<std::string> command;
    std::string newline;
    uint64_t traits;
    std::string runner;
    bool batch = false;
    std::string missing;  // why it cannot run here (its host or its file is not there), or ""

    bool has(trait t) const { return (traits & t) != 0; }
};
void PrintTo(const program& p, std::ostream* os);

// A program the tests run that is no build of the tool (make_lx, the loader
// by itself, lx_check): its command, LF line ends, no traits.
program tool(const std::string& name, const std::vector<std::string>& command);

// The command that runs a program this build made, at PATH: PATH itself, or
// after the emulator that runs it where the build is another machine's.
std::vector<std::string> built_program(const std::string& path);

// Every program under test of cmake/programs.cmake, whether or not it can
// run here; those a command prefix starts as processes here (none that is
// missing); those of these with all the traits of needs.
const std::vector<program>& programs();
std::vector<program> processes();
std::vector<program> programs_with(uint64_t needs);
const program& program_named(const std::string& name);
bool has_program(const std::string& name);

// LOCKHOLD.EXE under Wine, which takes its lock with LockFileEx as zorek.exe
// does: the command of a Windows lock holder, empty where zorek.exe's tree
// was not built.
std::vector<std::string> windows_lock_holder();

// Text with each '\n' written the way the program writes line ends.
std::string lines(const program& p, const std::string& text);

// --- Files ------------------------------------------------------------------

std::string slurp(const std::string& path);

// The program of that name on PATH, or "" if there is none.
std::string find_on_path(const std::string& name);

// A temporary directory, removed with everything in it.
class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const;
    void put(const std::map<std::string, std::string>& files) const;
    std::optional<std::string> get(const std::string& name) const;
    std::vector<std::string> names() const;  // sorted

  private:
    std::string path_;
};

// A path outside any directory under test, removed with this object.
struct side_file {
    std::string path;
    side_file();
    ~side_file();
    side_file(const side_file&) = delete;
    side_file& operator=(const side_file&) = delete;
};

// --- The BBS files ----------------------------------------------------------

// Every run's first line.  Inline, so that it is made before any constant of
// a test that uses it.
inline const std::string banner = ZOREK_TEST_BANNER "\n";

// The file builders (tools/bbs_files.h), which the sample directory and the
// fuzzer's seeds share.
using bbs_files::bbs;
using bbs_files::caller;
using bbs_files::E;
using bbs_files::files;
using bbs_files::list_with_room;
using bbs_files::tag_file;
using bbs_files::tag_record;
using bbs_files::three_users;
using bbs_files::user_record;

// The entries of a tag record's list, as area names, in order.
std::vector<std::string> entries(const std::string& record);

// How a tag record came out of a crowd of runs at once, each tagging an area
// of its own, told: the areas of those that said "now tagged".  The old
// entries must come first, as they were, then every area told, once, in
// the order the runs got the lock, which no one knows, and nothing else;
// the rest of the record as it was (a list only grows over the zero bytes
// behind it).  Adds what went wrong: an area told that is not there (lost),
// one there that nobody told (a false report), or a record otherwise
// wrong (damaged).
struct crowd_count {
    long lost = 0, false_reports = 0, damaged = 0;
};
void count_crowd(const std::string& old_record, const std::string& new_record,
                 const std::vector<std::string>& told, crowd_count& c);

// --- Processes --------------------------------------------------------------

struct outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A started program (its process: tests/process.h); finish() waits for it
// (10 s at most, or as long as asked, then kills it).
struct running {
    process::child child;
    std::string out_path, err_path;
    bool own_files = true;  // the capture files are the harness's, removed by finish()
};

// What a standard stream of the process is, beyond the usual (standard input
// from /dev/null, the others captured).
enum class stream_as { usual, closed, broken_pipe /* a pipe with no reader left */ };

// How start() sets up the process beyond its program and arguments.
struct launch {
    // NAME=value, each in place of NAME in this process's environment or
    // after it.
    std::vector<std::string> env;
    // Where the streams go; empty: capture files of the harness's own.  The
    // same path for both puts them into one file, in the order written.
    std::string out_path, err_path;
    stream_as in = stream_as::usual, out = stream_as::usual, err = stream_as::usual;
    long file_size_limit = -1;        // RLIMIT_FSIZE in bytes; -1: as it is
    std::vector<std::string> prefix;  // a command that runs the program (strace ...)
    // A pipe: the process waits until it reads end of file on gate_read
    // before it becomes the program, so that a crowd can be let go at once.
    int gate_read = -1, gate_write = -1;
};

running start(const program& p, const std::string& dir, const std::vector<std::string>& args,
              const launch& how);
outcome finish(const running& r, int seconds = 10);
outcome run(const program& p, const std::string& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {});
outcome run(const program& p, const std::string& dir, const std::vector<std::string>& args,
            const launch& how);

// Another process that holds an exclusive lock on a range of a file until it
// is destroyed: this test binary started again (whose lock is a shared one
// where asked), or the command given, run
// with the path, the offset and the length as its last arguments, which
// says "locked" (and a line end) once it holds the range and lets go when
// its standard input ends.  Its standard error goes to a file of its own,
// not to this test's: a process it leaves behind (the Wine server) would
// otherwise keep the test's output open, and whoever reads that (ctest)
// would wait for it to end.
class lock_holder {
  public:
    lock_holder(const std::string& path, int64_t offset, int64_t length,
                const std::vector<std::string>& command = {}, bool shared = false);
    ~lock_holder();
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;

    pid_t pid() const { return child_.pid; }

  private:
    side_file err_;
    process::child child_;
};

// --- The stand-ins' traces --------------------------------------------------

// One line of a stand-in's trace (tests/standin/faults.h), with the kind
// of call its name stands for: open, read, write, seek, lock, flush, close,
// query or exit, and the section's: defer and allow (OS/2), break (DOS).
struct call {
    unsigned n = 0;
    std::string name;
    unsigned of_name = 0;
    std::string handle;
    std::string kind;
    std::string note;  // what follows the handle: a fault's effect, a call's note

    bool on_console() const { return handle == "1" || handle == "2"; }
};
std::vector<call> read_trace(const std::string& path);

// The name under which the program's stand-in counts calls of a kind.
std::string call_name(const program& p, const std::string& kind);

}  // namespace harness

#endif
