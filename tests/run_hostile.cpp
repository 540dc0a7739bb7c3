// What a hostile environment does to a run, against every build that runs
// as a POSIX process of its own (the native zorek and the two stand-in
// builds): closed standard streams, pipes whose reader has gone, a file-size
// limit, FIFOs and directories where the BBS files should be; and, for the
// native build, real errors injected into its system calls by strace.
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
         file_as::fifo},
        {"tag_file_a_fifo",
         {"/mlocal"},
         {{"LASTUSER.BBS", harness::user_record("Lee Baker", 1)}},
         {},
         2,
         banner,
         "Unable to open MTAG.BBS\n",
         "",
         file_as::usual,
         file_as::fifo},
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
    };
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
    for (const program& p : harness::programs_with(harness::posix)) {
        for (const hostile_case& k : cases()) {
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
// strace: the lock (the first fcntl), the record's read (the third read) and
// write (the first), and the tag file's close (the second close).
struct injected_case {
    const char* title;
    const char* inject;
    int status;
    std::string out, err;
    const std::string& tags;
};

TEST(Hostile, InjectedErrors) {
    const std::string strace = harness::find_on_path("strace");
    if (strace.empty()) GTEST_SKIP() << "strace not found on PATH";
    const std::string now = banner + "LOCAL now tagged.\n";
    const injected_case cases[] = {
        // A locking system that failed is no system without locks.
        {"lock_table_full", "fcntl:error=ENOLCK:when=1", 2, banner, "Unable to lock MTAG.BBS\n",
         before},
        {"no_locks_on_this_file_system", "fcntl:error=EOPNOTSUPP:when=1", 0, now, "", tagged},
        {"no_locks_of_either_kind", "fcntl:error=EINVAL:when=1..2", 0, now, "", tagged},
        {"read_error_is_no_missing_record", "read:error=EIO:when=3", 2, banner,
         "Unable to read MTAG.BBS\n", before},
        {"disk_full", "write:error=ENOSPC:when=1", 2, banner, "Unable to write MTAG.BBS\n", before},
        {"close_fails_after_the_write", "close:error=EIO:when=2", 2, banner,
         "Unable to write MTAG.BBS\n", tagged},
    };
    const program& p = harness::program_named("native");
    for (const injected_case& k : cases) {
        SCOPED_TRACE(k.title);
        harness::scratch_dir dir;
        dir.put(harness::bbs(before));
        harness::launch how;
        how.prefix = {strace, "-o", "/dev/null", "-e", std::string("inject=") + k.inject};
        // Standard output goes to a file, so it is written at the end: the
        // record's write is the first.
        harness::outcome o = harness::run(p, dir.path(), {"/mlocal"}, how);
        EXPECT_EQ(o.status, k.status);
        EXPECT_EQ(o.out, k.out);
        EXPECT_EQ(o.err, k.err);
        EXPECT_TRUE(dir.get("MTAG.BBS") == k.tags);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"LASTUSER.BBS", "MTAG.BBS"}));
    }
}

}  // namespace
