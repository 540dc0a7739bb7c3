/*
 * Starts the programs under test as child processes, captures what they print, and reads back the
 * files, records and call traces they leave. A run goes through start(), which sets up the streams
 * and the process, and finish(), which waits for it and only then collects the output. The program
 * table is built once and shared by the lookups over it. The same executable also serves as a
 * helper process: main() looks for the helper options before it hands over to the test framework,
 * and lock_holder starts it again in that way to hold a file lock from another process.
 */
#include "harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "batch.h"

namespace harness {
namespace {

// Set once in main() before the tests run. lock_holder needs it to start this same executable as
// its helper.
std::string self_path;

// An empty TMPDIR counts as unset. Callers add the slash themselves.
std::string temp_base() {
    const char* base = getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// Empty parts are kept: "a||b" split at '|' gives three parts, and an empty text gives one empty
// part, not none. That is why target_runner() tests for an empty runner first and traits_of()
// skips empty names.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t to; (to = text.find(at, from)) != std::string::npos; from = to + 1)
        parts.push_back(text.substr(from, to - from));
    parts.push_back(text.substr(from));
    return parts;
}

// The command that runs a program of this build: empty on the machine it
// was built for; the emulator and its options (ZOREK_TARGET_RUNNER, words
// between '|') where the build is another machine's.
std::vector<std::string> target_runner() {
    const std::string runner = ZOREK_TARGET_RUNNER;
    return runner.empty() ? std::vector<std::string>{} : split(runner, '|');
}

// The child side of lock_holder: lock, say so, wait for the parent to go.
int hold_lock(const char* path, const char* offset, const char* length, short type) {
    // Each failure has an exit status of its own: 3 for the open, 4 for the lock, 5 for the report
    // to the parent.
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return 3;
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = atoll(offset);
    fl.l_len = atoll(length);
    // F_SETLK does not wait, so a range that is already locked ends the helper with status 4
    // instead of hanging the test.
    if (fcntl(fd, F_SETLK, &fl) != 0) return 4;
    if (write(1, "locked\n", 7) != 7) return 5;
    char c;
    // The read returns 0 once the parent closes its end of the pipe. The lock belongs to this
    // process, so it lasts until the process exits.
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}

}  // namespace

void PrintTo(const program& p, std::ostream* os) { *os << p.name; }

// Turns a comma-separated list into a bit set. "none" and empty names add no bit; any other
// unknown name throws, so a misspelt trait cannot pass as an absent one.
uint64_t traits_of(const std::string& list) {
    static const std::map<std::string, trait> names = {
#define ZOREK_TRAIT(name) {#name, name},
#include "traits.def"
#undef ZOREK_TRAIT
    };
    uint64_t t = 0;
    for (const std::string& name : split(list, ',')) {
        auto it = names.find(name);
        if (it != names.end())
            t |= it->second;
        else if (name != "none" && !name.empty())
            throw std::runtime_error("unknown trait " + name);
    }
    return t;
}

// Makes a program that is not in the table, with plain newlines and no traits.
program tool(const std::string& name, const std::vector<std::string>& command) {
    program p;
    p.name = name;
    p.command = command;
    p.newline = "\n";
    p.traits = 0;
    return p;
}

// The table is filled on the first call and never changed afterwards, so references into it, such
// as program_named() returns, stay valid for the whole run.
const std::vector<program>& programs() {
    static const std::vector<program> all = [] {
        std::vector<program> v;
// Each row of programs.inc becomes one program. The command is split at '|' into its words, and
// any newline value other than "crlf" means "\n". The values must stay in the order of the
// struct's fields, since they are matched by position.
#define UNDER_TEST(name, runner, kind, newline, traits, command, missing)                          \
    v.push_back(program{name, split(command, '|'), std::string(newline) == "crlf" ? "\r\n" : "\n", \
                        traits_of(traits), runner, std::string(kind) == "batch", missing});
#include "programs.inc"
#undef UNDER_TEST
        return v;
    }();
    return all;
}

// Leaves out the batch programs and those whose missing text is not empty.
std::vector<program> processes() {
    std::vector<program> v;
    for (const program& p : programs())
        if (!p.batch && p.missing.empty()) v.push_back(p);
    return v;
}

// A program must have every bit of needs; a needs of 0 selects all of processes().
std::vector<program> programs_with(uint64_t needs) {
    std::vector<program> v;
    for (const program& p : processes())
        if ((p.traits & needs) == needs) v.push_back(p);
    return v;
}

// The first word of the "windows" program's command is put before the helper's path. Without the
// helper the result is empty, and lock_holder takes an empty command to mean this executable.
std::vector<std::string> windows_lock_holder() {
#ifdef ZOREK_LOCKHOLD_EXE
    return {program_named("windows").command.front(), ZOREK_LOCKHOLD_EXE};
#else
    return {};
#endif
}

bool has_program(const std::string& name) {
    for (const program& p : programs())
        if (p.name == name) return true;
    return false;
}

const program& program_named(const std::string& name) {
    for (const program& p : programs())
        if (p.name == name) return p;
    throw std::runtime_error("no program " + name);
}

// Rewrites expected text in the program's own line ends: "a\n" becomes "a\r\n" for a program with
// crlf newlines.
std::string lines(const program& p, const std::string& text) {
    std::string r;
    for (char c : text) {
        if (c == '\n')
            r += p.newline;
        else
            r += c;
    }
    return r;
}

// The list is the 348 bytes from offset 38, cut at its first NUL. Each entry begins with a 0x01
// byte, so "\x01AB\x01C" gives "AB" and "C", and text before the first mark is ignored. A record
// shorter than 38 bytes makes substr() throw.
std::vector<std::string> entries(const std::string& record) {
    std::string list = record.substr(38, 348);
    list = list.substr(0, list.find('\0'));
    std::vector<std::string> v;
    size_t at = 0;
    while ((at = list.find('\x01', at)) != std::string::npos) {
        const size_t next = list.find('\x01', at + 1);
        v.push_back(
            list.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = at + 1;
    }
    return v;
}

// Compares a record before and after many runs with the areas those runs reported as tagged. An
// area told but absent is lost, one present more than once is damage, and one added that no run
// told of is a false report.
void count_crowd(const std::string& old_record, const std::string& new_record,
                 const std::vector<std::string>& told, crowd_count& c) {
    const std::vector<std::string> have = entries(new_record), had = entries(old_record);
    // Entries are only appended, so the old ones must still come first and in the same order. The
    // size test has to precede std::equal, which would otherwise read past the end of have.
    if (have.size() < had.size() || !std::equal(had.begin(), had.end(), have.begin())) {
        ++c.damaged;
        return;
    }
    const std::vector<std::string> added(have.begin() + static_cast<long>(had.size()), have.end());
    for (const auto& a : told) {
        const long n = std::count(added.begin(), added.end(), a);
        if (n == 0) ++c.lost;
        if (n > 1) ++c.damaged;
    }
    for (const auto& a : added)
        if (std::find(told.begin(), told.end(), a) == told.end()) ++c.false_reports;
    // Lays the new list over the old record and expects every other byte unchanged. With "\x01A"
    // grown to "\x01A\x01B", bytes 38 to 41 are replaced and everything from 42 on must match the
    // old record, which therefore needs a NUL there already.
    std::string expected = old_record, list;
    for (const auto& a : have) list += "\x01" + a;
    expected.replace(38, list.size(), list);
    if (new_record != expected) ++c.damaged;
}

// A file that cannot be opened reads as an empty string; callers that must tell the two apart use
// scratch_dir::get().
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string find_on_path(const std::string& name) { return process::on_path(name); }

// Only chooses a name and creates no file. The process id keeps test processes apart, and the
// atomic serial keeps threads within one process apart.
side_file::side_file() {
    static std::atomic<int> serial{0};
    path = temp_base() + "/zorek-side-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

side_file::~side_file() { unlink(path.c_str()); }

scratch_dir::scratch_dir() {
    std::string templ = temp_base() + "/zorek-test-XXXXXX";
    // mkdtemp() writes the final name over the X's, so it needs a writable buffer that ends in a
    // NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path_, ec);
}

void scratch_dir::put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file(name));
}

void scratch_dir::put(const std::map<std::string, std::string>& files) const {
    for (const auto& f : files) put(f.first, f.second);
}

// A missing file gives nullopt, an empty one an empty string, so tests can tell "not created" from
// "created empty".
std::optional<std::string> scratch_dir::get(const std::string& name) const {
    struct stat st;
    if (stat(file(name).c_str(), &st) != 0) return std::nullopt;
    return slurp(file(name));
}

std::vector<std::string> scratch_dir::names() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        v.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(v.begin(), v.end());
    return v;
}

namespace {

// With ZOREK_TEST_RUN_LOG set, every run of a program appends a line to that
// file: the program's name and the test's, so that the runs each program
// gets can be counted across a whole ctest pass.
void log_run(const program& p) {
    const char* log = getenv("ZOREK_TEST_RUN_LOG");
    if (log == nullptr || *log == '\0') return;
    // Null when no test is running; the line then has an empty second field.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string line = p.name + "\t" +
                       (test ? std::string(test->test_suite_name()) + "." + test->name() : "") +
                       "\n";
    // O_APPEND places each write at the current end of the file, whichever process makes it. A log
    // that cannot be opened does not fail the test.
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per line, so that tests running at once do not mix lines.
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    }
    close(fd);
}

}  // namespace

// The streams are captured in files of the harness's own by default,
// outside the directory under test, so that it holds only the files the
// test made and the tool may change.  Everything else about the start
// (the signals, the descriptors only the three streams reach the program
// through) is tests/process.h's.
running start(const program& p, const std::string& dir, const std::vector<std::string>& args,
              const launch& how) {
    // Crowds start their runs from several threads at once.
    static std::atomic<int> serial{0};
    log_run(p);
    running r;
    std::string base =
        temp_base() + "/zorek-cap-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    // True only if the caller named neither file. finish() goes by this flag to delete both
    // captures or keep both.
    r.own_files = how.out_path.empty() && how.err_path.empty();
    r.out_path = how.out_path.empty() ? base + ".out" : how.out_path;
    r.err_path = how.err_path.empty() ? base + ".err" : how.err_path;
    const bool merged = r.out_path == r.err_path;

    const auto as = [](stream_as set, process::stream usual) {
        return set == stream_as::closed        ? process::closed()
               : set == stream_as::broken_pipe ? process::broken_pipe()
                                               : usual;
    };
    process::setup s;
    s.prefix = how.prefix;
    s.argv = p.command;
    // The arguments come after the whole command, so under an emulator they reach the program and
    // not the emulator.
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.added = how.env;
    s.dir = dir;
    s.in = as(how.in, process::null());
    s.out = as(how.out, process::write_to(r.out_path));
    // Both streams into one file: standard error is standard output's open
    // file, so that what each writes lands in the order written.
    s.err = as(how.err, merged && how.out == stream_as::usual ? process::as_output()
                                                              : process::write_to(r.err_path));
    s.file_size_limit = how.file_size_limit;
    s.gate_read = how.gate_read;
    s.gate_write = how.gate_write;
    r.child = process::start(s);
    return r;
}

outcome finish(const running& r, int seconds) {
    outcome o;
    process::child c = r.child;
    // The captures are read only after the wait, when the program has finished writing. If both
    // streams share one file, out and err each hold the full merged text.
    const process::ending e = process::wait(c, seconds);
    o.status = e.status;
    o.out = slurp(r.out_path);
    o.err = slurp(r.err_path);
    // A program that never started says why where its errors would be.
    if (!e.problem.empty()) o.err += "process: " + e.problem + "\n";
    if (r.own_files) {
        unlink(r.out_path.c_str());
        unlink(r.err_path.c_str());
    }
    return o;
}

outcome run(const program& p, const std::string& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
    launch how;
    how.env = env;
    return finish(start(p, dir, args, how));
}

outcome run(const program& p, const std::string& dir, const std::vector<std::string>& args,
            const launch& how) {
    return finish(start(p, dir, args, how));
}

// Returns only once the other process has reported its lock, so a test may rely on the range being
// held from then on. A command of the caller's own gets the path, offset and length as its last
// three arguments.
lock_holder::lock_holder(const std::string& path, int64_t offset, int64_t length,
                         const std::vector<std::string>& command, bool shared) {
    process::setup s;
    s.argv = command;
    if (s.argv.empty()) {
        // This program again, under the emulator that runs it on another
        // machine's build.
        s.argv = target_runner();
        s.argv.push_back(self_path);
        s.argv.push_back(shared ? "--hold-shared-lock" : "--hold-lock");
    }
    for (const std::string& a : {path, std::to_string(offset), std::to_string(length)})
        s.argv.push_back(a);
    s.in = process::piped();
    s.out = process::piped();
    s.err = process::write_to(err_.path);
    child_ = process::start(s);
    std::string said;
    char c;
    // Reads byte by byte up to the newline, the end of the pipe or 8 bytes, the length of
    // "locked\r\n", the longer of the two accepted answers.
    while (said.size() < 8 && said.find('\n') == std::string::npos && read(child_.out, &c, 1) == 1)
        said += c;
    close(child_.out);
    if (said != "locked\n" && said != "locked\r\n") {
        // Closing its input first lets a helper that is still waiting come to its end, so that the
        // wait below can return.
        close(child_.in);
        const process::ending e = process::wait(child_);
        throw std::runtime_error("the lock holder did not take the lock: " + slurp(err_.path) +
                                 e.problem);
    }
}

lock_holder::~lock_holder() {
    // The closed pipe ends the helper's read loop. Waiting for its exit means the lock is gone by
    // the time the destructor returns.
    close(child_.in);
    process::wait(child_);
}

namespace {

// One row per kind of call. An empty name means that the system has no such call in the table.
struct api_names {
    const char* kind;
    const char* os2;
    const char* dos;
};

// The stand-ins' names of the calls, by kind: DOSCALLS and int 21h's AH.
const api_names api[] = {
    {"open", "DosOpen", "3Dh"},
    {"read", "DosRead", "3Fh"},
    {"write", "DosWrite", "40h"},
    {"seek", "DosSetFilePtr", "42h"},
    {"lock", "DosSetFileLocks", "5Ch"},
    {"flush", "DosResetBuffer", "68h"},
    {"close", "DosClose", "3Eh"},
    {"query", "DosQueryHType", "44h"},
    {"exit", "DosExit", "4Ch"},
    // The section around the record's lock and write: on OS/2 a
    // must-complete section, on DOS BREAK got, turned off and put back.
    {"defer", "DosEnterMustComplete", ""},
    {"allow", "DosExitMustComplete", ""},
    {"break", "", "33h"},
};

bool is_os2(const program& p) { return p.name.rfind("os2", 0) == 0; }

}  // namespace

// Each line holds a number, the call's name, two more fields and a note that runs to the end of
// the line and may contain spaces. The kind is found by trying both systems' names, and a name in
// neither column sets none. A missing trace gives an empty list.
std::vector<call> read_trace(const std::string& path) {
    std::vector<call> calls;
    std::istringstream in(slurp(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        call c;
        fields >> c.n >> c.name >> c.of_name >> c.handle;
        std::getline(fields >> std::ws, c.note);
        for (const api_names& a : api)
            if (c.name == a.os2 || c.name == a.dos) c.kind = a.kind;
        calls.push_back(c);
    }
    return calls;
}

// The reverse of the lookup in read_trace(). The result is empty for a kind the program's system
// lacks, such as "defer" on DOS; an unknown kind throws.
std::string call_name(const program& p, const std::string& kind) {
    for (const api_names& a : api)
        if (kind == a.kind) return is_os2(p) ? a.os2 : a.dos;
    throw std::runtime_error("no call of kind " + kind);
}

std::vector<std::string> built_program(const std::string& path) {
    std::vector<std::string> command = target_runner();
    command.push_back(path);
    return command;
}

}  // namespace harness

// The helper modes return before the test framework is set up, so a helper runs no tests. The lock
// modes need exactly a path, an offset and a length after the option, in the order lock_holder
// passes them.
int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--hold-lock") == 0)
        return harness::hold_lock(argv[2], argv[3], argv[4], F_WRLCK);
    if (argc == 5 && strcmp(argv[1], "--hold-shared-lock") == 0)
        return harness::hold_lock(argv[2], argv[3], argv[4], F_RDLCK);
    if (argc == 3 && strcmp(argv[1], "--run-batch") == 0) {
        signal(SIGPIPE, SIG_IGN);
        return harness::run_batch_main(argv[2]);
    }
    char self[4096];
    // readlink() adds no NUL, so the string is built from the returned length. If the link cannot
    // be read, argv[0] is used instead.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    harness::self_path = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
    // With SIGPIPE ignored, writing to a child that has already gone returns an error instead of
    // killing the whole test run.
    signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    // Tests registered at run time must be in place before RUN_ALL_TESTS().
    harness::register_tables();
    return RUN_ALL_TESTS();
}
