#include "harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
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

extern char** environ;

namespace harness {
namespace {

std::string self_path;

std::string temp_base() {
    const char* base = getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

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

// Every child starts with every signal at its default and none blocked,
// whatever this program inherited: a background job or nohup runs the tests
// with SIGINT or SIGHUP ignored, which would pass through exec to the child,
// and a signal a test sends it would do nothing.  The system calls
// themselves, since the C library refuses its own 32 and 33; a zeroed kernel
// sigaction is SIG_DFL with no flags and an empty mask in every layout.
void default_signals() {
    static const unsigned char default_action[64] = {};
    for (int sig = 1; sig <= 64; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            syscall(SYS_rt_sigaction, sig, default_action, nullptr, 8);
    const uint64_t none = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
}

// The child side of lock_holder: lock, say so, wait for the parent to go.
int hold_lock(const char* path, const char* offset, const char* length, short type) {
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return 3;
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = atoll(offset);
    fl.l_len = atoll(length);
    if (fcntl(fd, F_SETLK, &fl) != 0) return 4;
    if (write(1, "locked\n", 7) != 7) return 5;
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}

}  // namespace

void PrintTo(const program& p, std::ostream* os) { *os << p.name; }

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

program tool(const std::string& name, const std::vector<std::string>& command) {
    program p;
    p.name = name;
    p.command = command;
    p.newline = "\n";
    p.traits = 0;
    return p;
}

const std::vector<program>& programs() {
    static const std::vector<program> all = [] {
        std::vector<program> v;
#define UNDER_TEST(name, runner, kind, newline, traits, command, missing)                          \
    v.push_back(program{name, split(command, '|'), std::string(newline) == "crlf" ? "\r\n" : "\n", \
                        traits_of(traits), runner, std::string(kind) == "batch", missing});
#include "programs.inc"
#undef UNDER_TEST
        return v;
    }();
    return all;
}

std::vector<program> processes() {
    std::vector<program> v;
    for (const program& p : programs())
        if (!p.batch && p.missing.empty()) v.push_back(p);
    return v;
}

std::vector<program> programs_with(uint64_t needs) {
    std::vector<program> v;
    for (const program& p : processes())
        if ((p.traits & needs) == needs) v.push_back(p);
    return v;
}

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

void count_crowd(const std::string& old_record, const std::string& new_record,
                 const std::vector<std::string>& told, crowd_count& c) {
    const std::vector<std::string> have = entries(new_record), had = entries(old_record);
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
    std::string expected = old_record, list;
    for (const auto& a : have) list += "\x01" + a;
    expected.replace(38, list.size(), list);
    if (new_record != expected) ++c.damaged;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string find_on_path(const std::string& name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

side_file::side_file() {
    static std::atomic<int> serial{0};
    path = temp_base() + "/zorek-side-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

side_file::~side_file() { unlink(path.c_str()); }

scratch_dir::scratch_dir() {
    std::string templ = temp_base() + "/zorek-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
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

std::optional<std::string> scratch_dir::get(const std::string& name) const {
    struct stat st;
    if (stat(file(name).c_str(), &st) != 0) return std::nullopt;
    return slurp(file(name));
}

std::vector<std::string> scratch_dir::names() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        v.push_back(e.path().filename().string());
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
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string line = p.name + "\t" +
                       (test ? std::string(test->test_suite_name()) + "." + test->name() : "") +
                       "\n";
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per line, so that tests running at once do not mix lines.
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    }
    close(fd);
}

}  // namespace

// Every descriptor the harness makes is close-on-exec, so that only the
// three standard streams reach a program.  A process a program leaves behind
// would otherwise keep whatever it inherited: the Wine wrapper starts a Wine
// server that lives on for 30 s after its last client, and with the write end
// of a lock holder's standard input it keeps the holder waiting that long.
running start(const program& p, const std::string& dir, const std::vector<std::string>& args,
              const launch& how) {
    // Crowds start their runs from several threads at once.
    static std::atomic<int> serial{0};
    log_run(p);
    running r;
    // By default the streams are captured outside the directory under test,
    // so that it holds only the files the test made and the tool may change.
    std::string base =
        temp_base() + "/zorek-cap-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    r.own_files = how.out_path.empty() && how.err_path.empty();
    r.out_path = how.out_path.empty() ? base + ".out" : how.out_path;
    r.err_path = how.err_path.empty() ? base + ".err" : how.err_path;
    const bool merged = r.out_path == r.err_path;

    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.push_back(*e);
    for (const auto& e : how.env) envs.push_back(e);
    std::vector<char*> argv;
    for (const auto& c : how.prefix) argv.push_back(const_cast<char*>(c.c_str()));
    for (const auto& c : p.command) argv.push_back(const_cast<char*>(c.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // A pipe whose read end is gone before the process starts, so that its
    // first write meets no reader.
    int no_reader[2] = {-1, -1};
    if (how.out == stream_as::broken_pipe || how.err == stream_as::broken_pipe) {
        if (pipe2(no_reader, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        close(no_reader[0]);
    }

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (how.gate_read >= 0) {
            close(how.gate_write);
            char c;
            while (read(how.gate_read, &c, 1) > 0) {
            }
            close(how.gate_read);
        }
        int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        int out = open(r.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err =
            merged ? out : open(r.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        const stream_as as[3] = {how.in, how.out, how.err};
        for (int fd = 0; fd < 3; ++fd) {
            if (as[fd] == stream_as::broken_pipe) dup2(no_reader[1], fd);
            if (as[fd] == stream_as::closed) close(fd);
        }
        for (int fd : {in, out, err, no_reader[1]})
            if (fd > 2) close(fd);
        if (how.file_size_limit >= 0) {
            struct rlimit limit = {static_cast<rlim_t>(how.file_size_limit),
                                   static_cast<rlim_t>(how.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        // The tests themselves ignore SIGPIPE (and whoever started them may
        // have left more ignored or blocked); the program starts as a shell
        // would start it.
        default_signals();
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (no_reader[1] >= 0) close(no_reader[1]);
    r.pid = pid;
    return r;
}

outcome finish(const running& r, int seconds) {
    outcome o;
    int st = 0;
    for (int waited = 0;; ++waited) {
        pid_t w = waitpid(r.pid, &st, WNOHANG);
        if (w == r.pid) break;
        if (waited > seconds * 1000) {  // 1 ms naps
            kill(r.pid, SIGKILL);
            waitpid(r.pid, &st, 0);
            break;
        }
        struct timespec nap = {0, 1000000};
        nanosleep(&nap, nullptr);
    }
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.out = slurp(r.out_path);
    o.err = slurp(r.err_path);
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

lock_holder::lock_holder(const std::string& path, int64_t offset, int64_t length,
                         const std::vector<std::string>& command, bool shared) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> args = command;
    if (args.empty()) {
        // This program again, under the emulator that runs it on another
        // machine's build.
        args = target_runner();
        args.push_back(self_path);
        args.push_back(shared ? "--hold-shared-lock" : "--hold-lock");
    }
    for (const std::string& a : {path, std::to_string(offset), std::to_string(length)})
        args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int err = open(err_.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0) _exit(126);
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        dup2(err, 2);
        close(to_child[1]);
        close(from_child[0]);
        default_signals();
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    to_child_ = to_child[1];
    std::string said;
    char c;
    while (said.size() < 8 && said.find('\n') == std::string::npos &&
           read(from_child[0], &c, 1) == 1)
        said += c;
    close(from_child[0]);
    if (said != "locked\n" && said != "locked\r\n") {
        close(to_child_);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the lock holder did not take the lock: " + slurp(err_.path));
    }
}

lock_holder::~lock_holder() {
    close(to_child_);
    int st;
    waitpid(pid_, &st, 0);
}

namespace {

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
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    harness::self_path = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
    signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    harness::register_tables();
    return RUN_ALL_TESTS();
}
