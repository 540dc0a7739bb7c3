// What a hostile environment does to a run, against every build that can
// express the situation (the rows name the traits they need): closed
// standard streams, pipes whose reader has gone, a file-size limit, FIFOs,
// directories and devices where the BBS files should be, Windows paths and
// the code page of the arguments; and, for the native build, real errors
// injected into its system calls by strace.  Every case checks the status,
// the streams that can still be read, every file it made (whole, as it was
// or as the run changed it), and that no file appeared or went.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases.h"
#include "harness.h"

using harness::banner;
using harness::E;
using harness::program;
using harness::stream_as;

namespace {

const std::string before = harness::three_users(E("NETMAIL"));
const std::string tagged = harness::three_users(E("NETMAIL") + E("LOCAL"));

using harness::file_as;

// A row as the table below writes it: the title, the arguments, the folder
// before the run (a name with a '/' is in a folder), how the streams are
// set, the status, standard output and error ("" for a stream that is
// closed or a pipe), the files the run changes (whole), what stands where
// the BBS files should be, whether another process locks the caller's
// record (bytes 386 to 771), and the traits only some hosts have.
harness::test_case hostile(const char* title, std::vector<std::string> args, harness::files files,
                           const harness::launch& how, int status, std::string out, std::string err,
                           harness::files after,
                           harness::file_as user_file = harness::file_as::usual,
                           harness::file_as tag_file = harness::file_as::usual,
                           bool other_holds_record = false, uint64_t needs = 0) {
    harness::test_case c;
    c.title = title;
    c.args = std::move(args);
    c.before = std::move(files);
    c.want = {status, std::move(out), std::move(err), std::move(after)};
    c.needs = needs;
    c.how = how;
    c.user_file = user_file;
    c.tag_file = tag_file;
    if (other_holds_record) c.lock = harness::held_lock{"MTAG.BBS", 386, 386};
    return c;
}

harness::launch with(stream_as in, stream_as out, stream_as err, long size_limit = -1) {
    harness::launch how;
    how.in = in;
    how.out = out;
    how.err = err;
    how.file_size_limit = size_limit;
    return how;
}

harness::launch with_env(const std::string& variable) {
    harness::launch how;
    how.env = {variable};
    return how;
}

// The files, and one more.
harness::files plus(harness::files f, const std::string& name, const std::string& bytes) {
    f[name] = bytes;
    return f;
}

const stream_as usual = stream_as::usual, closed = stream_as::closed,
                broken = stream_as::broken_pipe;

std::vector<harness::test_case> make_cases() {
    const std::string now = banner + "LOCAL now tagged.\n";
    const std::string bad_length = harness::three_users(E("NETMAIL"), 385);
    const harness::files now_tagged = {{"MTAG.BBS", tagged}};
    const harness::files user_only = {{"LASTUSER.BBS", harness::user_record(harness::caller, 1)}};
    const uint64_t closed_input = harness::closed_input, size_limit = harness::size_limit;
    std::vector<harness::test_case> v = {
        // A closed stream: on POSIX the next file opened would take its number.
        hostile("output_closed", {"/mlocal"}, harness::bbs(before), with(usual, closed, usual), 0,
                "", "", now_tagged),
        hostile("output_closed_unknown_switch", {"/x", "/mlocal"}, harness::bbs(before),
                with(usual, closed, usual), 0, "", "Unknown switch: /x\n", now_tagged),
        hostile("output_closed_record_missing", {"/mlocal"}, harness::bbs(before, 3),
                with(usual, closed, usual), 1, "", "", {}),
        hostile("error_closed_record_locked", {"/mlocal"}, harness::bbs(before),
                with(usual, usual, closed), 2, banner, "", {}, file_as::usual, file_as::usual,
                true),
        hostile("error_closed_bad_length", {"/mlocal"}, harness::bbs(bad_length),
                with(usual, usual, closed), 2, banner, "", {}),
        hostile("error_closed_unknown_switch", {"/x", "/mlocal"}, harness::bbs(before),
                with(usual, usual, closed), 0, now, "", now_tagged),
        hostile("error_closed_past_the_end", {"/x", "/mlocal"}, harness::bbs(before, 3),
                with(usual, usual, closed), 1,
                banner + "Lee Baker is not in MTAG.BBS\nLOCAL not tagged.\n", "", {}),
        hostile("input_closed", {"/mlocal"}, harness::bbs(before), with(closed, usual, usual), 0,
                now, "", now_tagged, file_as::usual, file_as::usual, false, closed_input),
        hostile("output_and_error_closed", {"/mlocal"}, harness::bbs(before),
                with(usual, closed, closed), 0, "", "", now_tagged),
        hostile("all_closed", {"/mlocal"}, harness::bbs(before), with(closed, closed, closed), 0,
                "", "", now_tagged, file_as::usual, file_as::usual, false, closed_input),
        // A pipe whose reader has gone: the writes fail, the run goes on.
        hostile("output_to_broken_pipe", {"/mlocal"}, harness::bbs(before),
                with(usual, broken, usual), 0, "", "", now_tagged),
        hostile("output_to_broken_pipe_unknown_switch", {"/x", "/mlocal"}, harness::bbs(before),
                with(usual, broken, usual), 0, "", "Unknown switch: /x\n", now_tagged),
        hostile("error_to_broken_pipe", {"/x", "/mlocal"}, harness::bbs(before),
                with(usual, usual, broken), 0, now, "", now_tagged),
        // The file-size limit refuses the write, or cuts it short.  (Not 0:
        // the captured streams are files under the same limit.)
        hostile("size_limit_before_the_record", {"/mlocal"}, harness::bbs(before),
                with(usual, usual, usual, 100), 2, banner, "Unable to write MTAG.BBS\n", {},
                file_as::usual, file_as::usual, false, size_limit),
        hostile("size_limit_in_the_record", {"/mlocal"}, harness::bbs(before),
                with(usual, usual, usual, 500), 2, banner, "Unable to write MTAG.BBS\n", {},
                file_as::usual, file_as::usual, false, size_limit),
        // No plain file where a BBS file should be: refused, never waited on.
        hostile("user_file_a_fifo", {"/mlocal"}, {{"MTAG.BBS", before}}, {}, 2, banner,
                "Unable to open LASTUSER.BBS\n", {}, file_as::fifo, file_as::usual, false,
                harness::fifo_files),
        hostile("tag_file_a_fifo", {"/mlocal"}, user_only, {}, 2, banner,
                "Unable to open MTAG.BBS\n", {}, file_as::usual, file_as::fifo, false,
                harness::fifo_files),
        hostile("tag_file_a_directory", {"/mlocal"}, user_only, {}, 2, banner,
                "Unable to open MTAG.BBS\n", {}, file_as::usual, file_as::directory),
        hostile("user_file_a_directory", {"/mlocal"}, {{"MTAG.BBS", before}}, {}, 2, banner,
                "Unable to open LASTUSER.BBS\n", {}, file_as::directory),
        // Devices opened by name like files: no BBS files.  A file of the
        // device's name is there with the bytes of a BBS file, so that a
        // system that took the name for a file's would tag.
        hostile("tag_file_the_full_device", {"/mx", "/t\\dev\\full"},
                plus(harness::bbs(before), "dev/full", before), {}, 2, banner,
                "Unable to open \\dev\\full\n", {}, file_as::usual, file_as::usual, false,
                harness::os2_devices),
        hostile("user_file_the_zero_device", {"/mlocal", "/l\\dev\\zero"},
                plus(harness::bbs(before), "dev/zero", user_only.begin()->second), {}, 2, banner,
                "Unable to open \\dev\\zero\n", {}, file_as::usual, file_as::usual, false,
                harness::os2_devices),
        hostile("tag_file_the_nul_device", {"/mlocal", "/tNUL"},
                plus(harness::bbs(before), "NUL", before), {}, 2, banner, "Unable to open NUL\n",
                {}, file_as::usual, file_as::usual, false, harness::nul_device),
        hostile("user_file_the_console", {"/mlocal", "/lCON"},
                plus(harness::bbs(before), "CON", user_only.begin()->second), {}, 2, banner,
                "Unable to open CON\n", {}, file_as::usual, file_as::usual, false,
                harness::con_device),
        // An argument in UTF-8 reaches a Windows program in the code page
        // (1252 here), whose bytes go into the list and the message unchanged.
        hostile("argument_in_the_code_page", {"/m\xc3\xa9t\xc3\xa9"}, harness::bbs(before),
                with_env("LC_ALL=C.UTF-8"), 0, banner + "\xe9T\xe9 now tagged.\n", "",
                {{"MTAG.BBS", harness::three_users(E("NETMAIL") + E("\xe9T\xe9"))}}, file_as::usual,
                file_as::usual, false, harness::code_page_arguments),
        // A stand-in that cannot record an open's sharing mode (here: the
        // folder of its marks cannot be made) fails the open, as a system
        // whose sharing table is full does, rather than open unshared.
        hostile("sharing_mode_cannot_be_recorded", {"/mlocal"}, harness::bbs(before),
                with_env("ZOREK_STANDIN_SHARING_DIR=/dev/null/sharing"), 2, banner,
                "Unable to open LASTUSER.BBS\n", {}, file_as::usual, file_as::usual, false,
                harness::standin),
    };
    // Paths with backslashes, and a blank, which Wine passes quoted.
    for (const char* folder : {"data", "my bbs"}) {
        harness::files f = user_only;
        f[std::string(folder) + "/MTAG.BBS"] = before;
        v.push_back(hostile(folder[0] == 'd' ? "backslash_path" : "path_with_a_blank",
                            {"/mlocal", "/t" + std::string(folder) + "\\MTAG.BBS"}, f, {}, 0, now,
                            "", {{std::string(folder) + "/MTAG.BBS", tagged}}, file_as::usual,
                            file_as::usual, false, harness::backslash_paths));
    }
    return v;
}

const std::vector<harness::test_case>& cases() {
    static const std::vector<harness::test_case> all = make_cases();
    return all;
}

ZOREK_TABLE(Hostile, Situation, cases);

// Real errors of the system, injected into the native zorek's calls by
// strace (test_case::inject): after the tag file's open, the lock is the
// first write lock, the record's read and write those of 386 bytes, the
// flush and the close those of its descriptor.
harness::test_case injected(const char* title, const char* call, const char* part,
                            const char* error, int calls, const harness::expected& want) {
    harness::test_case c;
    c.title = title;
    c.args = {"/mlocal"};
    c.before = harness::bbs(before);
    c.inject = harness::test_case::injected_error{call, part, error, calls};
    c.want = want;
    return c;
}

std::vector<harness::test_case> make_injected() {
    const harness::expected tags = harness::tagged_now("LOCAL", {{"MTAG.BBS", tagged}});
    const harness::expected unwritten = harness::refused("Unable to write MTAG.BBS");
    harness::expected written_unclosed = unwritten;
    written_unclosed.after = {{"MTAG.BBS", tagged}};
    return {
        // A locking system that failed is no system without locks.
        injected("lock_table_full", "fcntl", "F_WRLCK", "ENOLCK", 1,
                 harness::refused("Unable to lock MTAG.BBS")),
        injected("no_locks_on_this_file_system", "fcntl", "F_WRLCK", "EOPNOTSUPP", 1, tags),
        injected("no_locks_of_either_kind", "fcntl", "F_WRLCK", "EINVAL", 2, tags),
        injected("read_error_is_no_missing_record", "read", ", 386)", "EIO", 1,
                 harness::refused("Unable to read MTAG.BBS")),
        injected("disk_full", "write", ", 386)", "ENOSPC", 1, unwritten),
        injected("close_fails_after_the_write", "close", "close(%d)", "EIO", 1, written_unclosed),
        // A flush that fails is a failed write: the record is put back.  A
        // file that cannot be synced has nothing to flush.
        injected("flush_fails", "fdatasync", "(%d)", "EIO", 1, unwritten),
        injected("flush_finds_the_disk_full", "fdatasync", "(%d)", "ENOSPC", 1, unwritten),
        injected("file_cannot_be_synced", "fdatasync", "(%d)", "EINVAL", 1, tags),
    };
}

const std::vector<harness::test_case>& injected_cases() {
    static const std::vector<harness::test_case> all = make_injected();
    return all;
}

ZOREK_TABLE(Injected, SystemCallError, injected_cases);

// On the tag file, the record's write is followed by its flush and then by
// its unlock, with nothing between them: a node on another machine that is
// granted the lock next reads the record from the file's storage.
class SystemCalls : public testing::TestWithParam<std::string> {};

TEST_P(SystemCalls, RecordWrittenFlushedThenUnlocked) {
    const program& p = harness::program_named(GetParam());
    if (harness::find_on_path("strace").empty()) GTEST_SKIP() << "strace not found on PATH";
    harness::test_case c;
    c.args = {"/mlocal"};
    c.before = harness::bbs(before);
    const harness::strace_run plain = harness::strace_of(p, c);
    EXPECT_EQ(plain.status, 0);
    ASSERT_FALSE(plain.tag_fd.empty()) << "no open of MTAG.BBS in the trace";
    std::vector<std::string> on_tag_file;
    bool opened = false;
    for (const std::string& line : plain.lines) {
        if (line.find("MTAG.BBS\"") != std::string::npos) opened = true;
        const size_t paren = line.find('(');
        if (!opened || paren == std::string::npos) continue;
        const std::string first = line.substr(paren + 1, plain.tag_fd.size() + 1);
        if (first != plain.tag_fd + "," && first != plain.tag_fd + ")") continue;
        // strace pads a short call out to its result's column.
        std::string call;
        for (char c : line)
            if (c != ' ' || call.empty() || call.back() != ' ') call += c;
        on_tag_file.push_back(call);
    }
    size_t write = 0;
    while (write < on_tag_file.size() && on_tag_file[write].rfind("write(", 0) != 0) ++write;
    ASSERT_LT(write + 2, on_tag_file.size()) << "no write, flush and unlock in the trace";
    EXPECT_NE(on_tag_file[write].find(", 386) = 386"), std::string::npos) << on_tag_file[write];
    EXPECT_EQ(on_tag_file[write + 1], "fdatasync(" + plain.tag_fd + ") = 0");
    EXPECT_NE(on_tag_file[write + 2].find("l_type=F_UNLCK"), std::string::npos)
        << on_tag_file[write + 2];
}

INSTANTIATE_TEST_SUITE_P(Native, SystemCalls, testing::Values("native"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
