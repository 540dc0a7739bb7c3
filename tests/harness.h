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

namespace harness {

// What a program under test can express beyond the plain runs, so that a
// test can leave out the rows its system cannot.
enum trait : unsigned {
    long_names = 1u << 0,       // paths and arguments of any length, not 8.3
    dev_full = 1u << 1,         // host devices such as /dev/full can be named as files
    standin = 1u << 2,          // a stand-in: traces and faults (platform/standin/faults.h)
    mandatory_locks = 1u << 3,  // the system refuses I/O into a range another has locked
    posix = 1u << 4,            // a POSIX process itself: its descriptors and signals are real
    // The arguments reach the program as the bytes given.  Not under Wine,
    // which turns them into the Windows code page from the locale's.
    byte_arguments = 1u << 5,
};

// One build of the tool: the command that runs it (the program, after the
// host that runs it if it needs one) and the line end its console writes.
struct program {
    std::string name;
    std::vector<std::string> command;
    std::string newline;
    unsigned traits;

    bool has(trait t) const { return (traits & t) != 0; }
};
void PrintTo(const program& p, std::ostream* os);

// The command that runs a program this build made, at PATH: PATH itself, or
// after the emulator that runs it where the build is another machine's.
std::vector<std::string> built_program(const std::string& path);

// Every build registered with zorek_test_program(), and those with a trait.
const std::vector<program>& programs();
std::vector<program> programs_with(trait t);
const program& program_named(const std::string& name);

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

// Inline, so that they are made before any constant of a test that uses them.
inline const std::string banner = "ZOREK 1.0  Message area tagger\n";  // every run's first line
inline const std::string caller = "Lee Baker";  // the caller of the usual files

// An area entry: the entry mark and the name.
std::string E(const std::string& name);

// File bytes, made at the documented offsets, never from the tool's structs.
std::string user_record(const std::string& name, uint16_t lastread_ptr);
// A tag record of 386 bytes, padded with zero bytes to spacing.
std::string tag_record(const std::string& name, const std::string& areas, uint16_t struct_len = 386,
                       size_t spacing = 386);
// The tag file of the given records, struct_len set on each.
std::string tag_file(const std::vector<std::pair<std::string, std::string>>& users,
                     uint16_t struct_len = 386);

// The usual tag file: the caller (or record_name) is record 1 of three.
std::string three_users(const std::string& caller_areas, uint16_t struct_len = 386,
                        const std::string& record_name = caller);

// A BBS directory's files: the user file of name at lastread, and the tags.
using files = std::map<std::string, std::string>;
files bbs(const std::string& tags, uint16_t lastread = 1, const std::string& name = caller);

// A list of one long entry that leaves exactly room bytes for entries
// before the field's last byte, which only a NUL may take.
std::string list_with_room(int room);

// --- Processes --------------------------------------------------------------

struct outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A started program; finish() waits for it (10 s at most, then kills it).
struct running {
    pid_t pid = -1;
    std::string out_path, err_path;
    bool own_files = true;  // the capture files are the harness's, removed by finish()
};

// What a standard stream of the process is, beyond the usual (standard input
// from /dev/null, the others captured).
enum class stream_as { usual, closed, broken_pipe /* a pipe with no reader left */ };

// How start() sets up the process beyond its program and arguments.
struct launch {
    std::vector<std::string> env;  // added to this process's environment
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
outcome finish(const running& r);
outcome run(const program& p, const std::string& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {});
outcome run(const program& p, const std::string& dir, const std::vector<std::string>& args,
            const launch& how);

// Another process that holds an exclusive lock on a range of a file until it
// is destroyed: this test binary started again, or the command given, run
// with the path, the offset and the length as its last arguments, which
// says "locked" (and a line end) once it holds the range and lets go when
// its standard input ends.
class lock_holder {
  public:
    lock_holder(const std::string& path, int64_t offset, int64_t length,
                const std::vector<std::string>& command = {});
    ~lock_holder();
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;

  private:
    pid_t pid_ = -1;
    int to_child_ = -1;
};

// --- The stand-ins' traces --------------------------------------------------

// One line of a stand-in's trace (platform/standin/faults.h), with the kind
// of call its name stands for: open, read, write, seek, lock, close, query
// or exit, and the section's: defer and allow (OS/2), break (DOS).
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
