// What a hostile environment does to a run, against every build that runs
// as a POSIX process of its own (the native zorek and the two stand-in
// builds) and ZOREK.EXE under the OS/2 loader, which is as strict as OS/2
// in what these reach: closed standard streams, pipes whose reader has gone,
// a file-size limit, FIFOs and directories where the BBS files should be,
// devices named as BBS files; and, for the native build, real errors
// injected into its system calls by strace.
// Every case checks the status, the streams that can still be read, that no
// byte of the tag file outside the caller's record changed, and that no
// file appeared.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"

using harness::banner;
using harness::E;
using harness::program;
using harness::stream_as;

namespace {

const std::string before = harness::three_users(E("NETMAIL"));
const std::string tagged = harness::three_users(E("NETMAIL") + E("LOCAL"));

enum class file_as { usual, fifo, directory };

// Which of the builds a row is for.  A FIFO has no OS/2 counterpart (OS/2's
// named pipes live under \PIPE\, not among the files), so the FIFO rows are
// for the POSIX processes only; the devices named the OS/2 way, from the
// root of drive C: (which the loader puts at the Linux root), are for
// ZOREK.EXE only.
enum class rows_for { every_build, posix_processes, os2_loader };

struct hostile_case {
    const char* title;
    std::vector<std::string> args;
    harness::files files;
    harness::launch how;
    int status;
    std::string out, err;  // "" for a stream that is closed or a pipe
    std::string tags;      // MTAG.BBS afterwards
    file_as user_file = file_as::usual, tag_file = file_as::usual;
    bool other_holds_record = false;  // another process locks bytes 386 to 771
    rows_for only = rows_for::every_build;
};

harness::launch with(stream_as in, stream_as out, stream_as err, long size_limit = -1) {
    harness::launch how;
    how.in = in;
    how.out = out;
    how.err = err;
    how.file_size_limit = size_limit;
    return how;
}

const stream_as usual = stream_as::usual, closed = stream_as::closed,
                broken = stream_as::broken_pipe;

std::vector<hostile_case> cases() {
    const std::string now = banner + "LOCAL now tagged.\n";
    const std::string bad_length = harness::three_users(E("NETMAIL"), 385);
    return {
        // A closed stream: the next file opened would take its number.
        {"output_closed",
         {"/mlocal"},
         harness::bbs(before),
         with(usual, closed, usual),
         0,
         "",
         "",
         tagged},
        {"output_closed_record_missing",
         {"/mlocal"},
         harness::bbs(before, 3),
         with(usual, closed, usual),
         1,
         "",
         "",
         before},
        {"error_closed_record_locked",
         {"/mlocal"},
         harness::bbs(before),
         with(usual, usual, closed),
         2,
         banner,
         "",
         before,
         file_as::usual,
         file_as::usual,
         true},
        {"error_closed_bad_length",
         {"/mlocal"},
         harness::bbs(bad_length),
         with(usual, usual, closed),
         2,
         banner,
         "",
         bad_length},
        {"error_closed_unknown_switch",
         {"/x", "/mlocal"},
         harness::bbs(before),
         with(usual, usual, closed),
         0,
         now,
         "",
         tagged},
        {"input_closed",
         {"/mlocal"},
         harness::bbs(before),
         with(closed, usual, usual),
         0,
         now,
         "",
         tagged},
        {"all_closed",
         {"/mlocal"},
         harness::bbs(before),
         with(closed, closed, closed),
         0,
         "",
         "",
         tagged},
        // A pipe whose reader has gone: the writes fail, the run goes on.
        {"output_to_broken_pipe",
         {"/mlocal"},
         harness::bbs(before),
         with(usual, broken, usual),
         0,
         "",
         "",
         tagged},
        {"error_to_broken_pipe",
         {"/x", "/mlocal"},
         harness::bbs(before),
         with(usual, usual, broken),
         0,
         now,
         "",
         tagged},
        // The file-size limit refuses the write, or cuts it short.  (Not 0:
        // the captured streams are files under the same limit.)
        {"size_limit_before_the_record",
         {"/mlocal"},
         harness::bbs(before),
         with(usual, usual, usual, 100),
         2,
         banner,
         "Unable to write MTAG.BBS\n",
         before},
        {"size_limit_in_the_record",
         {"/mlocal"},
         harness::bbs(before),
         with(usual, usual, usual, 500),
         2,
         banner,
         "Unable to write MTAG.BBS\n",
         before},
        // No plain file where a BBS file should be: refused, never waited on.
        {"user_file_a_fifo",
         {"/mlocal"},
         {{"MTAG.BBS", before}},
         {},
         2,
         banner,
         "Unable to open LASTUSER.BBS\n",
         before,
         file_as::fifo,
         file_as::usual,
         false,
         rows_for::posix_processes},
        {"tag_file_a_fifo",
         {"/mlocal"},
         {{"LASTUSER.BBS", harness::user_record("Lee Baker", 1)}},
         {},
         2,
         banner,
         "Unable to open MTAG.BBS\n",
         "",
         file_as::usual,
         file_as::fifo,
         false,
         rows_for::posix_processes},
        {"tag_file_a_directory",
         {"/mlocal"},
         {{"LASTUSER.BBS", harness::user_record("Lee Baker", 1)}},
         {},
         2,
         banner,
         "Unable to open MTAG.BBS\n",
         "",
         file_as::usual,
         file_as::directory},
        {"user_file_a_directory",
         {"/mlocal"},
         {{"MTAG.BBS", before}},
         {},
         2,
         banner,
         "Unable to open LASTUSER.BBS\n",
         before,
         file_as::directory},
        // Devices opened by name like files: no BBS files.
        {"tag_file_the_full_device",
         {"/mx", "/t\\dev\\full"},
         harness::bbs(before),
         {},
         2,
         banner,
         "Unable to open \\dev\\full\n",
         before,
         file_as::usual,
         file_as::usual,
         false,
         rows_for::os2_loader},
        {"user_file_the_zero_device",
         {"/mlocal", "/l\\dev\\zero"},
         harness::bbs(before),
         {},
         2,
         banner,
         "Unable to open \\dev\\zero\n",
         before,
         file_as::usual,
         file_as::usual,
         false,
         rows_for::os2_loader},
        {"tag_file_the_nul_device",
         {"/mlocal", "/tNUL"},
         harness::bbs(before),
         {},
         2,
         banner,
         "Unable to open NUL\n",
         before,
         file_as::usual,
         file_as::usual,
         false,
         rows_for::os2_loader},
    };
}

bool row_for(const hostile_case& k, const program& p) {
    const bool os2_loader = p.name == "os2_lx";
    switch (k.only) {
    case rows_for::posix_processes:
        return p.has(harness::posix);
    case rows_for::os2_loader:
        return os2_loader;
    case rows_for::every_build:
        break;
    }
    return true;
}

// The builds the situations are made for: the POSIX processes, and
// ZOREK.EXE under the loader where it is a program under test.
std::vector<program> hostile_programs() {
    std::vector<program> v;
    for (const program& p : harness::programs())
        if (p.has(harness::posix) || p.name == "os2_lx") v.push_back(p);
    return v;
}

void make(const harness::scratch_dir& dir, const std::string& name, file_as as) {
    if (as == file_as::fifo) {
        ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0);
    } else if (as == file_as::directory) {
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0700), 0);
    }
}

void check(const program& p, const hostile_case& k, const harness::outcome& o,
           const harness::scratch_dir& dir, const std::vector<std::string>& names) {
    EXPECT_EQ(o.status, k.status);
    if (k.how.out == stream_as::usual) {
        EXPECT_EQ(o.out, harness::lines(p, k.out));
    }
    if (k.how.err == stream_as::usual) {
        EXPECT_EQ(o.err, harness::lines(p, k.err));
    }
    if (k.tag_file == file_as::usual) {
        EXPECT_TRUE(dir.get("MTAG.BBS") == k.tags);
    }
    EXPECT_EQ(dir.names(), names) << "a file appeared or went";
}

TEST(Hostile, Situations) {
    for (const program& p : hostile_programs()) {
        for (const hostile_case& k : cases()) {
            if (!row_for(k, p)) continue;
            SCOPED_TRACE(p.name + " " + k.title);
            harness::scratch_dir dir;
            dir.put(k.files);
            make(dir, "LASTUSER.BBS", k.user_file);
            make(dir, "MTAG.BBS", k.tag_file);
            const std::vector<std::string> names = dir.names();
            harness::outcome o;
            if (k.other_holds_record) {
                harness::lock_holder other(dir.file("MTAG.BBS"), 386, 386);
                o = harness::run(p, dir.path(), k.args, k.how);
            } else {
                o = harness::run(p, dir.path(), k.args, k.how);
            }
            check(p, k, o, dir, names);
        }
    }
}

// Real errors of the system, injected into the native zorek's calls by
// strace.  Which call of its name each one is comes from a trace of a plain
// run, so that the calls of a dynamic loader (the sanitizer build) do not
// count: after the tag file's open, the lock is the first write lock, the
// record's read and write those of 386 bytes, and the close that of its
// descriptor.
struct injected_case {
    const char* title;
    const char* call;        // the system call's name
    const char* looks_like;  // a part of the traced line of the call that fails
    const char* error;
    int calls;  // how many calls from that one on fail
    int status;
    std::string out, err;
    const std::string& tags;
};

// The number of the first traced call of that name after the tag file's
// open whose line holds part, counted among all calls of that name, from 1;
// 0 if there is none.
int call_number(const std::vector<std::string>& trace, const std::string& name,
                const std::string& part) {
    int n = 0;
    bool tag_file_open = false;
    for (const std::string& line : trace) {
        if (line.find("MTAG.BBS\"") != std::string::npos) tag_file_open = true;
        if (line.rfind(name + "(", 0) != 0) continue;
        ++n;
        if (tag_file_open && line.find(part) != std::string::npos) return n;
    }
    return 0;
}

std::vector<std::string> trace_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = harness::slurp(path), line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
        } else {
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

TEST(Hostile, InjectedErrors) {
    const std::string strace = harness::find_on_path("strace");
    if (strace.empty()) GTEST_SKIP() << "strace not found on PATH";
    const program& p = harness::program_named("native");

    // The plain run, traced; the tag file is the last file opened.
    std::vector<std::string> trace;
    std::string tag_fd;
    {
        harness::scratch_dir dir;
        dir.put(harness::bbs(before));
        harness::side_file out;
        harness::launch how;
        how.prefix = {strace, "-o", out.path};
        ASSERT_EQ(harness::run(p, dir.path(), {"/mlocal"}, how).status, 0);
        trace = trace_lines(out.path);
        for (const std::string& line : trace)
            if (line.find("MTAG.BBS\"") != std::string::npos)
                tag_fd = line.substr(line.rfind(' ') + 1);
        ASSERT_FALSE(tag_fd.empty()) << "no open of MTAG.BBS in the trace";
    }

    const std::string now = banner + "LOCAL now tagged.\n";
    const std::string tag_close = "close(" + tag_fd + ")";
    const injected_case cases[] = {
        // A locking system that failed is no system without locks.
        {"lock_table_full", "fcntl", "F_WRLCK", "ENOLCK", 1, 2, banner, "Unable to lock MTAG.BBS\n",
         before},
        {"no_locks_on_this_file_system", "fcntl", "F_WRLCK", "EOPNOTSUPP", 1, 0, now, "", tagged},
        {"no_locks_of_either_kind", "fcntl", "F_WRLCK", "EINVAL", 2, 0, now, "", tagged},
        {"read_error_is_no_missing_record", "read", ", 386)", "EIO", 1, 2, banner,
         "Unable to read MTAG.BBS\n", before},
        {"disk_full", "write", ", 386)", "ENOSPC", 1, 2, banner, "Unable to write MTAG.BBS\n",
         before},
        {"close_fails_after_the_write", "close", tag_close.c_str(), "EIO", 1, 2, banner,
         "Unable to write MTAG.BBS\n", tagged},
    };
    for (const injected_case& k : cases) {
        SCOPED_TRACE(k.title);
        const int n = call_number(trace, k.call, k.looks_like);
        ASSERT_NE(n, 0) << "no such call in the trace";
        harness::scratch_dir dir;
        dir.put(harness::bbs(before));
        harness::launch how;
        how.prefix = {strace, "-o", "/dev/null", "-e",
                      std::string("inject=") + k.call + ":error=" + k.error +
                          ":when=" + std::to_string(n) + ".." + std::to_string(n + k.calls - 1)};
        harness::outcome o = harness::run(p, dir.path(), {"/mlocal"}, how);
        EXPECT_EQ(o.status, k.status);
        EXPECT_EQ(o.out, k.out);
        EXPECT_EQ(o.err, k.err);
        EXPECT_TRUE(dir.get("MTAG.BBS") == k.tags);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"LASTUSER.BBS", "MTAG.BBS"}));
    }
}

}  // namespace
