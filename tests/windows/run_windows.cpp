// zorek.exe under Wine beyond the behaviour table: a lock held by a Windows
// process against every build, the hostile situations that Windows can
// express, Windows paths, the code page of the arguments and command lines
// of a launcher's own making.
//
// What Wine cannot show: Windows itself refuses a read or write into a range
// that another process has locked, and Wine does not.  On Windows a run
// whose tag file has its first two bytes (the record length) locked by
// another process ends with "Unable to read"; under Wine it reads on.  No
// test here can see that refusal, so none claims it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::banner;
using harness::E;

const harness::program& windows() { return harness::program_named("windows"); }

// A Windows process, LOCKHOLD.EXE under Wine, holds the lock.
std::vector<std::string> windows_holder() { return {windows().command.front(), LOCKHOLD_EXE}; }

// The caller's record is record 1: bytes 386 to 771.
struct lock_case {
    const char* title;
    int offset, length;  // what the Windows process holds
    bool refused;
};
const lock_case lock_cases[] = {
    {"whole_record", 386, 386, true},
    {"last_byte_of_record", 771, 1, true},
    {"record_after", 772, 386, false},
};

TEST(WindowsLock, KeepsEveryBuildOut) {
    const std::string tags = harness::three_users(E("FILES"));
    for (const auto& p : harness::programs()) {
        for (const auto& k : lock_cases) {
            SCOPED_TRACE(p.name + " " + k.title);
            harness::scratch_dir dir;
            dir.put(harness::bbs(tags));
            harness::outcome o;
            {
                harness::lock_holder other(dir.file("MTAG.BBS"), k.offset, k.length,
                                           windows_holder());
                o = harness::run(p, dir.path(), {"/mlocal"});
            }
            if (k.refused) {
                EXPECT_EQ(o.status, 2);
                EXPECT_EQ(o.out, harness::lines(p, banner));
                EXPECT_EQ(o.err, harness::lines(p, "Unable to lock MTAG.BBS\n"));
                EXPECT_TRUE(dir.get("MTAG.BBS") == tags);
            } else {
                EXPECT_EQ(o.status, 0);
                EXPECT_EQ(o.out, harness::lines(p, banner + "LOCAL now tagged.\n"));
                EXPECT_EQ(o.err, "");
                EXPECT_TRUE(dir.get("MTAG.BBS") == harness::three_users(E("FILES") + E("LOCAL")));
            }
        }
    }
}

// How the run's standard streams are set up.
enum streams {
    captured,     // both into files
    out_closed,   // descriptor 1 closed
    err_closed,   // descriptor 2 closed
    both_closed,  // descriptors 1 and 2 closed
    out_broken,   // standard output a pipe whose reader is gone
};

// A run of zorek.exe with its streams as asked, the signals at their
// defaults, as a shell would start it.  What cannot be read is empty.
harness::outcome run_with(streams how, const std::string& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& env) {
    harness::side_file out_file, err_file;
    std::vector<std::string> words = windows().command;
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int gone[2];
    if (pipe(gone) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        if (how == out_broken) {
            close(gone[0]);
            dup2(gone[1], 1);
        } else {
            dup2(out, 1);
        }
        dup2(err, 2);
        if (how == out_closed || how == both_closed) close(1);
        if (how == err_closed || how == both_closed) close(2);
        close(in);
        close(out);
        close(err);
        close(gone[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(gone[0]);
    close(gone[1]);
    int st = 0;
    for (int waited = 0; waitpid(pid, &st, WNOHANG) != pid; ++waited) {
        if (waited > 10000) {  // 10 s of 1 ms naps
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            break;
        }
        struct timespec nap = {0, 1000000};
        nanosleep(&nap, nullptr);
    }
    harness::outcome o;
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.out = harness::slurp(out_file.path);
    o.err = harness::slurp(err_file.path);
    return o;
}

// A situation: the directory as the row makes it (files, and a FIFO or a
// directory under a BBS file's name), the streams, and what must come out.
struct situation {
    const char* title;
    streams how;
    std::vector<std::string> args;
    harness::files files;
    std::string fifo, subdir;  // names made as a FIFO, as a directory
    std::string out;           // after the banner, where it can be read
    std::string err;
    int status;
    harness::files after;  // the files the run changes, whole
    std::vector<std::string> env = {};
};

std::vector<situation> situations() {
    const std::string tags = harness::three_users(E("NETMAIL") + E("FILES"));
    const std::string tagged_tags = harness::three_users(E("NETMAIL") + E("FILES") + E("LOCAL"));
    const harness::files usual = harness::bbs(tags);
    const harness::files user_only = {{"LASTUSER.BBS", harness::user_record(harness::caller, 1)}};
    const std::string tagged = "LOCAL now tagged.\n";
    std::vector<situation> v;

    // Closed and broken streams: the run ends as it would, no console text
    // lands in a file, and only the caller's record changes.
    v.push_back({"output_closed",
                 out_closed,
                 {"/x", "/mlocal"},
                 usual,
                 "",
                 "",
                 "",
                 "Unknown switch: /x\n",
                 0,
                 {{"MTAG.BBS", tagged_tags}}});
    v.push_back({"error_closed_bad_length",
                 err_closed,
                 {"/mlocal"},
                 harness::bbs(harness::three_users(E("FILES"), 385)),
                 "",
                 "",
                 "",
                 "",
                 2,
                 {}});
    v.push_back({"error_closed_past_the_end",
                 err_closed,
                 {"/x", "/mlocal"},
                 harness::bbs(tags, 3),
                 "",
                 "",
                 "Lee Baker is not in MTAG.BBS\nLOCAL not tagged.\n",
                 "",
                 1,
                 {}});
    v.push_back({"both_closed",
                 both_closed,
                 {"/mlocal"},
                 usual,
                 "",
                 "",
                 "",
                 "",
                 0,
                 {{"MTAG.BBS", tagged_tags}}});
    v.push_back({"output_broken_pipe",
                 out_broken,
                 {"/x", "/mlocal"},
                 usual,
                 "",
                 "",
                 "",
                 "Unknown switch: /x\n",
                 0,
                 {{"MTAG.BBS", tagged_tags}}});

    // Only disk files are BBS files, and opening one never waits.
    v.push_back({"fifo_as_tag_file",
                 captured,
                 {"/mlocal"},
                 user_only,
                 "MTAG.BBS",
                 "",
                 "",
                 "Unable to open MTAG.BBS\n",
                 2,
                 {}});
    v.push_back({"fifo_as_user_file",
                 captured,
                 {"/mlocal"},
                 {{"MTAG.BBS", tags}},
                 "LASTUSER.BBS",
                 "",
                 "",
                 "Unable to open LASTUSER.BBS\n",
                 2,
                 {}});
    v.push_back({"directory_as_tag_file",
                 captured,
                 {"/mlocal"},
                 user_only,
                 "",
                 "MTAG.BBS",
                 "",
                 "Unable to open MTAG.BBS\n",
                 2,
                 {}});
    v.push_back({"nul_device_as_tag_file",
                 captured,
                 {"/mlocal", "/tNUL"},
                 usual,
                 "",
                 "",
                 "",
                 "Unable to open NUL\n",
                 2,
                 {}});
    v.push_back({"con_device_as_user_file",
                 captured,
                 {"/mlocal", "/lCON"},
                 usual,
                 "",
                 "",
                 "",
                 "Unable to open CON\n",
                 2,
                 {}});

    // Windows paths: backslashes, and a blank, which Wine passes quoted.
    {
        harness::files f = user_only;
        f["data/MTAG.BBS"] = tags;
        v.push_back({"backslash_path",
                     captured,
                     {"/mlocal", "/tdata\\MTAG.BBS"},
                     f,
                     "",
                     "data",
                     tagged,
                     "",
                     0,
                     {{"data/MTAG.BBS", tagged_tags}}});
    }
    {
        harness::files f = user_only;
        f["my bbs/MTAG.BBS"] = tags;
        v.push_back({"path_with_a_blank",
                     captured,
                     {"/mlocal", "/tmy bbs\\MTAG.BBS"},
                     f,
                     "",
                     "my bbs",
                     tagged,
                     "",
                     0,
                     {{"my bbs/MTAG.BBS", tagged_tags}}});
    }

    // An argument in UTF-8 reaches the tool in the Windows code page (1252
    // here), whose bytes go into the list and the message unchanged.
    v.push_back({"argument_in_the_code_page",
                 captured,
                 {"/m\xc3\xa9t\xc3\xa9"},
                 usual,
                 "",
                 "",
                 "\xe9T\xe9 now tagged.\n",
                 "",
                 0,
                 {{"MTAG.BBS", harness::three_users(E("NETMAIL") + E("FILES") + E("\xe9T\xe9"))}},
                 {"LC_ALL=C.UTF-8"}});
    return v;
}

void PrintTo(const situation& k, std::ostream* os) { *os << k.title; }

class WindowsSituation : public testing::TestWithParam<situation> {};

TEST_P(WindowsSituation, Run) {
    const situation& k = GetParam();
    harness::scratch_dir dir;
    std::vector<std::string> before;
    if (!k.subdir.empty()) {
        ASSERT_EQ(mkdir(dir.file(k.subdir).c_str(), 0700), 0);
        before.push_back(k.subdir);
    }
    if (!k.fifo.empty()) {
        ASSERT_EQ(mkfifo(dir.file(k.fifo).c_str(), 0600), 0);
        before.push_back(k.fifo);
    }
    dir.put(k.files);
    for (const auto& f : k.files)
        if (f.first.find('/') == std::string::npos) before.push_back(f.first);
    std::sort(before.begin(), before.end());

    harness::outcome o = run_with(k.how, dir.path(), k.args, k.env);

    const harness::program& p = windows();
    const bool out_readable = k.how != out_closed && k.how != both_closed && k.how != out_broken;
    const bool err_readable = k.how != err_closed && k.how != both_closed;
    EXPECT_EQ(o.status, k.status);
    if (out_readable) {
        EXPECT_EQ(o.out, harness::lines(p, banner + k.out));
    }
    if (err_readable) {
        EXPECT_EQ(o.err, harness::lines(p, k.err));
    }
    EXPECT_EQ(dir.names(), before) << "a file was created or removed";
    for (const auto& f : k.files) {
        auto changed = k.after.find(f.first);
        const std::string& expected = changed == k.after.end() ? f.second : changed->second;
        EXPECT_TRUE(dir.get(f.first) == expected) << f.first << " is not as expected";
    }
}

INSTANTIATE_TEST_SUITE_P(UnderWine, WindowsSituation, testing::ValuesIn(situations()),
                         [](const auto& info) { return std::string(info.param.title); });

// A command line of a launcher's own making, handed over byte for byte by
// RAWRUN.EXE (Wine, given arguments, always puts the program's name first).
// The program's name runs to the first blank or tab outside double quotes,
// with no backslash rule: a line that begins with a blank or a tab has an
// empty name, and all of it is arguments.
struct raw_line {
    const char* title;
    std::string line;
    std::string out, err;
    int status;
};

TEST(WindowsCommandLine, ProgramNameEndsAtTheFirstBlankOrTab) {
    const harness::program& p = windows();
    std::string exe = "Z:" + p.command.back();
    std::replace(exe.begin(), exe.end(), '/', '\\');
    const std::string tagged = "LOCAL now tagged.\n";
    const std::string no_area = "No area to tag.  You must specify a /m parameter.\n";
    const std::vector<raw_line> lines = {
        {"leading_blank", " /mlocal", tagged, "", 0},
        {"leading_tab", "\t/mlocal", tagged, "", 0},
        {"leading_blanks_and_tabs", " \t /mlocal", tagged, "", 0},
        {"name_first", "zorek.exe /mlocal", tagged, "", 0},
        {"quoted_name_with_a_blank", "\"C:\\my bbs\\zorek.exe\" /mlocal", tagged, "", 0},
        {"backslash_before_a_quote_in_the_name", "C:\\bbs\\\"x y\" /mlocal", tagged, "", 0},
        {"switch_in_the_name", "/mlocal", "", no_area, 2},
    };
    for (const raw_line& l : lines) {
        SCOPED_TRACE(l.title);
        harness::scratch_dir dir;
        dir.put(harness::bbs(harness::three_users(E("NETMAIL") + E("FILES"))));
        const harness::program rawrun{
            "rawrun", {p.command.front(), RAWRUN_EXE, exe, l.line}, p.newline, p.traits};
        harness::outcome o = harness::run(rawrun, dir.path(), {});
        EXPECT_EQ(o.status, l.status);
        EXPECT_EQ(o.out, harness::lines(p, banner + l.out));
        EXPECT_EQ(o.err, harness::lines(p, l.err));
        const std::string list =
            l.status == 0 ? E("NETMAIL") + E("FILES") + E("LOCAL") : E("NETMAIL") + E("FILES");
        EXPECT_TRUE(dir.get("MTAG.BBS") == harness::three_users(list));
    }
}

}  // namespace
