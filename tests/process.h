// Starting a process, the one way the tests do it: the program and its
// arguments, the words before it, its environment and its folder, what each
// of its standard streams is, a file-size limit, a gate, a death signal and
// a time limit; then waiting for it, at most until that limit.
//
// Every child starts with every signal from 1 to 64 at its default action
// and none blocked, whatever this process has set or inherited: the tests
// ignore SIGPIPE, and a background job or nohup runs them with SIGINT or
// SIGHUP ignored; either would pass through exec to the program, and a
// signal a test sends it would do nothing.  The C library will not touch
// its own signals 32 and 33 (sigfillset() leaves them out, and with them
// posix_spawn()'s defaults and masks), so the child resets them through the
// system calls themselves.  This process's signals stay blocked from before
// the fork until the child has reset its own, so that none reaches the
// child while it still has this process's handlers.
//
// Every descriptor made here is close-on-exec, and so should be every other
// the tests make: a child gets its three standard streams and nothing else.
// A process a program leaves behind (the Wine server lives on for 30 s after
// its last client) would otherwise keep whatever it inherited, a pipe's end
// among them, and whoever waits for that pipe to end would wait for it.
//
// The child is made with fork(), from any thread: everything it needs is
// made before, and between the fork and the exec it makes only system calls.
#ifndef ZOREK_TESTS_PROCESS_H
#define ZOREK_TESTS_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace process {

// What a standard stream of the child is.  Files are opened by the child,
// before it changes to its folder, so that a relative path is this
// process's and a FIFO's open waits in the child, not here.  A file opened
// to write is made (0600) where it is not there.
struct stream {
    enum class kind {
        inherited,    // this process's own
        null,         // /dev/null, to read (standard input) or to write
        closed,       // no descriptor at all
        file,         // the file at path, opened as mode says
        pipe,         // a pipe whose other end the caller gets (child::in, out, err)
        broken_pipe,  // the write end of a pipe whose read end is closed before the start
        as_output,    // the child's standard output, whatever it is (2>&1); standard error only
    };
    enum class mode { read, write /* truncated */, append };
    kind is = kind::inherited;
    std::string path;
    mode opened = mode::read;
};
stream inherited();
stream null();
stream closed();
stream read_from(const std::string& path);
stream write_to(const std::string& path);
stream append_to(const std::string& path);
stream piped();
stream broken_pipe();
stream as_output();

struct setup {
    // The words that run the program (strace and its options, a host such
    // as the loader or Wine), then the program and its arguments.  The
    // first word is a path, or a name looked up on this process's PATH.
    std::vector<std::string> prefix, argv;
    // The environment: this process's, or the one given; then each of
    // added ("NAME=value") in place of that name's value, or after them.
    std::optional<std::vector<std::string>> env;
    std::vector<std::string> added;
    std::string dir;  // the child's working folder; "": this process's
    stream in, out, err;
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; -1: as it is
    // The two ends of a pipe, a gate: the child closes its copy of the
    // write end and reads the read end to its end before it becomes the
    // program, so that a crowd started behind it goes at once when the
    // caller closes both.  -1: no gate.
    int gate_read = -1, gate_write = -1;
    // The signal the child gets when this process ends, even by SIGKILL
    // (PR_SET_PDEATHSIG), or 0.  The kernel sends it when the thread that
    // started the child ends: start such a child from a thread that lives
    // as long as the child may.
    int death_signal = 0;
    // Seconds from the start after which wait() kills the child (SIGKILL);
    // 0: wait() waits as long as it takes.
    double time_limit = 0;
};

// A started child: its process, and this process's ends of the pipes its
// streams asked for (-1 where none), which are the caller's to close,
// before or after wait().
struct child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
    // Where the child tells what kept it from becoming the program, and
    // until when wait() waits: wait()'s.
    int report = -1;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// The first program of that name on this process's PATH that may be
// executed, or "".
std::string on_path(const std::string& name);

// Starts the child.  Throws std::runtime_error where no child can be made
// (no pipe, no fork); one that cannot set itself up or exec ends at once,
// with status 126 or 127 as a shell's would, and wait() says why.
child start(const setup& s);

struct ending {
    int status = -1;         // the exit status, or 128 + the signal that ended it
    int signal = 0;          // the signal that ended it; 0 where it exited
    bool timed_out = false;  // killed by wait() at its time limit
    // What kept the child from becoming the program ("cannot execute
    // /usr/bin/x: No such file or directory"), or "".
    std::string problem;
};

// Waits for the child to end and reaps it, once for each child: at most
// until its time limit, or seconds from now, whatever the setup said; then
// kills it and waits for that.
ending wait(child& c);
ending wait(child& c, double seconds);

}  // namespace process

#endif
