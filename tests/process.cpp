#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace process {

stream inherited() { return {}; }
stream null() { return {stream::kind::null, "", stream::mode::read}; }
stream closed() { return {stream::kind::closed, "", stream::mode::read}; }
stream read_from(const std::string& path) { return {stream::kind::file, path, stream::mode::read}; }
stream write_to(const std::string& path) { return {stream::kind::file, path, stream::mode::write}; }
stream append_to(const std::string& path) {
    return {stream::kind::file, path, stream::mode::append};
}
stream piped() { return {stream::kind::pipe, "", stream::mode::read}; }
stream broken_pipe() { return {stream::kind::broken_pipe, "", stream::mode::read}; }
stream as_output() { return {stream::kind::as_output, "", stream::mode::read}; }

namespace {

// The kernel's signal set: a bit for each of the 64 signals.
using kernel_sigset = uint64_t;

// The calling thread's signal mask, set through the system call, which
// takes 32 and 33 as it takes any other.
void set_mask(const kernel_sigset& mask, kernel_sigset* old) {
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mask, old, sizeof(kernel_sigset));
}

// Every signal that can be changed, at its default: a zeroed kernel
// sigaction is SIG_DFL with no flags and an empty mask in every layout.
void default_signals() {
    static const unsigned char default_action[64] = {};
    for (int sig = 1; sig <= 64; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            syscall(SYS_rt_sigaction, sig, default_action, nullptr, sizeof(kernel_sigset));
}

const char* const stream_names[3] = {"standard input", "standard output", "standard error"};

// Everything the child needs, made before the fork: from there to the exec
// it only reads this and makes system calls.
struct plan {
    std::string path;  // the program's file
    std::vector<std::string> words, env;
    std::vector<char*> argv, envp;
    // For each standard stream: the descriptor of a pipe's end it gets, or
    // -1; and what the child says when it cannot open its file.
    int end[3] = {-1, -1, -1};
    std::string cannot_open[3];
    std::string cannot_die, cannot_chdir, cannot_limit, cannot_exec;
    pid_t parent = -1;
    int report = -1;  // the write end of the child's report
};

// The child tells what failed, and errno, then ends.
[[noreturn]] void fail(const plan& p, const std::string& what, int status) {
    const int e = errno;
    if (write(p.report, what.data(), what.size()) < 0 || write(p.report, &e, sizeof e) < 0) {
    }
    _exit(status);
}

// The first descriptor of the child's own above the standard ones, close-
// on-exec, for fd (closed when it was the child's own).
int above_standard(int fd, bool own) {
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own) close(fd);
    return high;
}

int open_flags(const stream& s, int k) {
    if (s.is == stream::kind::null) return (k == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
    switch (s.opened) {
    case stream::mode::read:
        return O_RDONLY | O_CLOEXEC;
    case stream::mode::write:
        return O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    case stream::mode::append:
        return O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    }
    return O_RDONLY | O_CLOEXEC;
}

// The child: from the fork to the program.
[[noreturn]] void become(const setup& s, const plan& p) {
    default_signals();
    set_mask(0, nullptr);
    if (s.death_signal != 0) {
        if (prctl(PR_SET_PDEATHSIG, s.death_signal) != 0) fail(p, p.cannot_die, 126);
        // The parent ended before the death signal was set: none will come.
        if (getppid() != p.parent) _exit(126);
    }
    if (s.gate_read >= 0) {
        close(s.gate_write);
        char c;
        for (;;) {
            const ssize_t n = read(s.gate_read, &c, 1);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
        close(s.gate_read);
    }
    // Each stream's descriptor goes above the standard three first, so that
    // putting one in place cannot close another not yet in place.
    const stream* const streams[3] = {&s.in, &s.out, &s.err};
    int high[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k) {
        const stream& st = *streams[k];
        if (st.is == stream::kind::null || st.is == stream::kind::file) {
            const char* path = st.is == stream::kind::null ? "/dev/null" : st.path.c_str();
            const int fd = open(path, open_flags(st, k), 0600);
            if (fd < 0) fail(p, p.cannot_open[k], 126);
            high[k] = above_standard(fd, true);
        } else if (p.end[k] >= 0) {
            high[k] = above_standard(p.end[k], false);
        } else {
            continue;
        }
        if (high[k] < 0) fail(p, p.cannot_open[k], 126);
    }
    for (int k = 0; k < 3; ++k) {
        if (high[k] >= 0 && dup2(high[k], k) < 0) fail(p, p.cannot_open[k], 126);
        if (streams[k]->is == stream::kind::closed) close(k);
    }
    if (s.err.is == stream::kind::as_output && dup2(1, 2) < 0) close(2);
    if (!s.dir.empty() && chdir(s.dir.c_str()) != 0) fail(p, p.cannot_chdir, 126);
    if (s.file_size_limit >= 0) {
        const struct rlimit limit = {static_cast<rlim_t>(s.file_size_limit),
                                     static_cast<rlim_t>(s.file_size_limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) fail(p, p.cannot_limit, 126);
    }
    execve(p.path.c_str(), p.argv.data(), p.envp.data());
    fail(p, p.cannot_exec, 127);
}

// The file of a command's first word: itself where it holds a '/', else
// the program of that name on PATH (or the word, which will not execute).
std::string program_file(const std::string& word) {
    if (word.find('/') != std::string::npos) return word;
    const std::string found = on_path(word);
    return found.empty() ? word : found;
}

// The environment: the base, with each addition in place of its name's
// value or after them.
std::vector<std::string> environment(const setup& s) {
    std::vector<std::string> env;
    if (s.env) {
        env = *s.env;
    } else {
        for (char** e = environ; *e; ++e) env.push_back(*e);
    }
    for (const std::string& a : s.added) {
        const size_t equals = a.find('=');
        const std::string name = equals == std::string::npos ? a + "=" : a.substr(0, equals + 1);
        bool replaced = false;
        for (std::string& e : env)
            if (e.compare(0, name.size(), name) == 0) {
                e = a;
                replaced = true;
                break;
            }
        if (!replaced) env.push_back(a);
    }
    return env;
}

void close_all(std::vector<int>& fds) {
    for (int fd : fds)
        if (fd >= 0) close(fd);
    fds.clear();
}

}  // namespace

std::string on_path(const std::string& name) {
    const char* path = getenv("PATH");
    const std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

child start(const setup& s) {
    plan p;
    p.words = s.prefix;
    p.words.insert(p.words.end(), s.argv.begin(), s.argv.end());
    if (p.words.empty()) throw std::runtime_error("process::start: no program");
    if (s.in.is == stream::kind::as_output || s.out.is == stream::kind::as_output)
        throw std::runtime_error("process::start: only standard error can be standard output");
    p.path = program_file(p.words.front());
    for (std::string& w : p.words) p.argv.push_back(w.data());
    p.argv.push_back(nullptr);
    p.env = environment(s);
    for (std::string& e : p.env) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
    const stream* const streams[3] = {&s.in, &s.out, &s.err};
    for (int k = 0; k < 3; ++k)
        p.cannot_open[k] = "cannot open " +
                           (streams[k]->is == stream::kind::file ? streams[k]->path : "its") +
                           " as its " + stream_names[k];
    p.cannot_die = "cannot set its death signal";
    p.cannot_chdir = "cannot change to the folder " + s.dir;
    p.cannot_limit = "cannot set its file-size limit";
    p.cannot_exec = "cannot execute " + p.path;
    p.parent = getpid();

    child c;
    std::vector<int> childs_ends;  // closed here once the child has them
    std::vector<int> ours;         // closed here if there is no child
    const auto give_up = [&](const char* what) {
        const int e = errno;
        close_all(childs_ends);
        close_all(ours);
        throw std::runtime_error(std::string("process::start: ") + what + ": " + strerror(e));
    };
    int mine[3] = {-1, -1, -1};
    for (int k = 0; k < 3; ++k) {
        const stream::kind is = streams[k]->is;
        if (is != stream::kind::pipe && is != stream::kind::broken_pipe) continue;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) give_up("no pipe");
        // Standard input reads its pipe, the others write into theirs; a
        // broken pipe is a write end for any of them.
        const int at = k == 0 && is == stream::kind::pipe ? 0 : 1;
        p.end[k] = fds[at];
        childs_ends.push_back(p.end[k]);
        if (is == stream::kind::broken_pipe) {
            close(fds[1 - at]);
        } else {
            mine[k] = fds[1 - at];
            ours.push_back(mine[k]);
        }
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) give_up("no pipe");
    p.report = report[1];
    childs_ends.push_back(report[1]);
    ours.push_back(report[0]);

    kernel_sigset old = 0;
    set_mask(~kernel_sigset{0}, &old);
    const pid_t pid = fork();
    if (pid == 0) become(s, p);
    const int fork_errno = errno;
    set_mask(old, nullptr);
    errno = fork_errno;
    if (pid < 0) give_up("no fork");
    close_all(childs_ends);
    c.pid = pid;
    c.in = mine[0];
    c.out = mine[1];
    c.err = mine[2];
    c.report = report[0];
    if (s.time_limit > 0)
        c.deadline = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(s.time_limit));
    return c;
}

ending wait(child& c) {
    ending e;
    // waitpid() would take -1 for any child at all.
    if (c.pid <= 0) {
        e.problem = "no child to wait for";
        return e;
    }
    int st = 0;
    pid_t got = -1;
    for (;;) {
        got = waitpid(c.pid, &st, c.deadline ? WNOHANG : 0);
        if (got == c.pid || (got < 0 && errno != EINTR)) break;
        if (got == 0 && std::chrono::steady_clock::now() >= *c.deadline) {
            kill(c.pid, SIGKILL);
            e.timed_out = true;
            c.deadline.reset();
            continue;
        }
        if (got == 0) {
            const struct timespec nap = {0, 1000000};
            nanosleep(&nap, nullptr);
        }
    }
    if (got != c.pid) {
        e.problem = "no child " + std::to_string(c.pid) + " to wait for";
    } else if (WIFEXITED(st)) {
        e.status = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        e.signal = WTERMSIG(st);
        e.status = 128 + e.signal;
    }
    if (c.report >= 0) {
        std::string said;
        char buffer[512];
        ssize_t n;
        while ((n = read(c.report, buffer, sizeof buffer)) > 0)
            said.append(buffer, static_cast<size_t>(n));
        close(c.report);
        c.report = -1;
        int error = 0;
        if (said.size() >= sizeof error) {
            memcpy(&error, said.data() + said.size() - sizeof error, sizeof error);
            e.problem = said.substr(0, said.size() - sizeof error) + ": " + strerror(error);
        }
    }
    return e;
}

ending wait(child& c, double seconds) {
    c.deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(seconds));
    return wait(c);
}

}  // namespace process
