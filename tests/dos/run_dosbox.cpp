// ZOREK16.COM under DOSBox against the host zorek16 (the same DOS binding on
// the stand-in of interrupt 21h), case by case: standard output, standard
// error, exit status and every file of the directory afterwards must be the
// same bytes.  The host's stand-in runs as DOS without file sharing support,
// which is what DOSBox is: every record lock answers invalid function.
//
// The start-up of the .COM program is checked on its own with ARGV.COM,
// which shows the arguments it makes of a command tail: the program's path
// from the environment, then the tail split by the DOS rule.
//
// A few cases run once more with both streams into one file, compared in
// order with the host program run the same way: standard output is written
// in 512-byte blocks and at the end, standard error at once.
//
// A few cases run once more with BREAK set on or off before them (by
// BRKSTATE.COM: DOSBox's shell has no BREAK command) and shown after them:
// ZOREK16.COM turns BREAK off from before the record's lock to after its
// unlock, and must leave it as it found it.
//
// Everything runs in one DOSBox start (about 0.7 s): a batch that goes into
// each run's directory and has ERRTO.COM start the program with the run's
// command tail, standard error in a file and the exit status written down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "behaviour_table.h"
#include "harness.h"
#include "shared/command_line.h"

namespace fs = std::filesystem;

namespace {

using files_t = harness::files;
using harness::bbs;
using harness::caller;
using harness::E;
using harness::three_users;

struct dos_case {
    std::string title;
    std::string tail;  // the command tail as DOS hands it over, leading blank included
    files_t files;     // the current directory before the run
    // CMDLINE's value in the program's environment (ERRTO's +CMDLINE line),
    // which may be empty; none without it.
    std::optional<std::string> cmdline = std::nullopt;
    // Where the host program cannot show what DOS does (a line cut by the
    // system): the output, the error lines and the status of the DOS run.
    std::optional<std::tuple<std::string, std::string, int>> refused = std::nullopt;
};

// A row of the behaviour table as a DOS command tail, if DOS can carry it:
// no row that needs more than DOS has (long names, /dev/full; a command
// tail carries any bytes), no argument that a tail cannot hold as it is
// (empty, or with a blank, tab or quote), and at most 126 bytes.
std::optional<dos_case> as_dos_case(const behaviour::row& r) {
    if ((r.needs & ~unsigned{harness::byte_arguments}) != 0) return std::nullopt;
    std::string tail;
    for (const std::string& a : r.args) {
        if (a.empty() || a.find_first_of(" \t\"") != std::string::npos) return std::nullopt;
        tail += " " + a;
    }
    if (tail.size() > 126) return std::nullopt;
    return dos_case{r.title, tail, r.files};
}

std::vector<dos_case> make_cases() {
    std::vector<dos_case> c;
    for (const behaviour::row& r : behaviour::table())
        if (auto d = as_dos_case(r)) c.push_back(*d);

    // What only a DOS command tail shows: its splitting by the start-up,
    // DOS paths, and more output than standard output's block holds.
    const std::string tags = three_users(E("NETMAIL") + E("FILES"));
    const std::string user = harness::user_record(caller, 1);
    c.push_back({"empty_tail_blanks", "   \t ", bbs(tags)});
    c.push_back({"tabs_and_runs", "\t/mlocal \t  /y\t", bbs(tags)});
    c.push_back({"quoted_blank", " \"/ma b\" /mlocal", bbs(tags)});
    c.push_back({"quote_ends_word", " /mfoo\"bar\"x", bbs(tags)});
    c.push_back({"backslash_quote", " /x\\\"y /mlocal \\z", bbs(tags)});
    c.push_back({"empty_quotes", " \"\" /mlocal", bbs(tags)});
    c.push_back({"open_quote", " /mlocal \"/q r", bbs(tags)});
    c.push_back({"wildcards_kept", " /m*.? /x*", bbs(tags)});
    {
        // The longest tail DOS can carry: 126 bytes.
        std::string tail = " /mlocal";
        while (tail.size() + 3 <= 126) tail += " /q";
        tail.resize(126, 'z');
        c.push_back({"tail_of_126", tail, bbs(tags)});
    }
    {
        // 77 arguments from 124 bytes: "" is an empty argument; the last
        // area given wins.
        std::string tail = " /mold";
        for (int k = 0; k < 37; ++k) tail += "\"\"x";
        tail += "\"\"/mnew";
        c.push_back({"empty_quotes_make_77_arguments", tail, bbs(tags)});
    }
    {
        // A line of 127 bytes: DOS hands over 126 of them with the length
        // byte 7Fh.  CMDLINE is the whole line when what follows the
        // program's name in it (up to a blank, a tab, '/', ',', ';' or '=',
        // where FreeCOM ends it too, leading blanks skipped) begins with
        // those 126 bytes; else the line is refused as cut, saying what
        // arrived last, not tagged short or from another line.
        const auto line_of_127 = [](const std::string& first) {
            const std::string last = " /mabcdefghij";
            std::string tail = first;
            while (tail.size() + 15 + last.size() <= 127) tail += " /lLASTUSER.BBS";
            return tail + std::string(127 - last.size() - tail.size(), ' ') + last;
        };
        const auto refused = [](const std::string& what) {
            return std::tuple<std::string, std::string, int>{
                ZOREK_TEST_BANNER "\r\n",
                "Switch value too long: " + what + "... (line cut at 126 characters)\r\n", 2};
        };
        const std::string tail = line_of_127(" /lLASTUSER.BBS");
        std::string other_126th = "C:\\ZOREK16.COM" + tail;
        other_126th[14 + 125] = 'X';
        // A line cut on a blank: all that arrived is whole.
        const std::string right = " /mright" + std::string(130 - 8, ' ');
        c.push_back({"line_of_127_in_cmdline", tail, bbs(tags), "C:\\ZOREK16.COM" + tail});
        for (const auto& [name, first] : {std::pair{"slash", "/lLASTUSER.BBS"},
                                          {"tab", "\t/lLASTUSER.BBS"},
                                          {"semicolon", "; /lLASTUSER.BBS"}}) {
            const std::string at = line_of_127(first);
            c.push_back(
                {std::string("cmdline_name_ends_at_") + name, at, bbs(tags), "  ZOREK16" + at});
        }
        c.push_back({"line_of_127_cut", tail, bbs(tags), std::nullopt, refused("/mabcdefghi")});
        c.push_back(
            {"cmdline_other_at_byte_126", tail, bbs(tags), other_126th, refused("/mabcdefghi")});
        c.push_back({"stale_cmdline_refused", right, bbs(tags), "OTHER.EXE /mstale /x",
                     refused("/mright ")});
        c.push_back({"empty_cmdline_refused", right, bbs(tags), "", refused("/mright ")});
        c.push_back({"cut_on_a_blank", right, bbs(tags), std::nullopt, refused("/mright ")});
        c.push_back(
            {"all_blank_tail_cut", std::string(130, ' '), bbs(tags), std::nullopt, refused("")});
    }
    c.push_back({"long_user_path", " /l" + std::string(100, 'u') + " /mlocal", bbs(tags)});
    c.push_back({"other_user_file",
                 " /lCALLER.DAT /mlocal",
                 {{"CALLER.DAT", user},
                  {"LASTUSER.BBS", harness::user_record("Kim Archer", 0)},
                  {"MTAG.BBS", tags}}});
    c.push_back({"missing_tag_path_shown", " /tDATA\\NONE.BBS /mlocal", bbs(tags)});
    {
        std::string list;
        for (int k = 0; k < 40; ++k) list += E("LOCAL");
        c.push_back({"many_already_tagged", " /x /mlocal", bbs(three_users(list))});
    }
    return c;
}

const std::vector<dos_case>& cases() {
    static const std::vector<dos_case> all = make_cases();
    return all;
}

// Command tails for ARGV.COM.
const std::vector<std::pair<const char*, std::string>>& start_up_cases() {
    static const std::vector<std::pair<const char*, std::string>> all = {
        {"empty_tail", ""},
        {"blanks_only", "  \t  "},
        {"one_argument", " /mlocal"},
        {"no_leading_blank", "/a/b"},
        {"runs_of_blanks_and_tabs", "\t a \t\tb   c\t"},
        {"quotes", " \"a b\" c\"d e\"f \"\" \"g"},
        {"backslashes", " a\\b \\\"c\\ \\"},
        {"wildcards", " *.* ?x"},
        {"high_bytes", " \x82\xe9 \xff"},
        {"tail_of_126", " " + std::string(125, 'q')},
        {"many_arguments",
         [] {
             std::string t;
             while (t.size() + 2 <= 126) t += " x";
             return t;
         }()},
    };
    return all;
}

// Cases run once more with standard error on standard output's file: the
// order in which the lines arrive shows the buffering of standard output.
const std::vector<size_t>& merged_cases() {
    static const std::vector<size_t> all = [] {
        std::vector<size_t> v;
        for (const char* title : {"unknown_switch_goes_on", "value_in_next_argument",
                                  "missing_user_file", "tail_of_126", "many_already_tagged"})
            for (size_t k = 0; k < cases().size(); ++k)
                if (cases()[k].title == title) v.push_back(k);
        return v;
    }();
    return all;
}

// Cases run once more with BREAK set before them, on or off, and shown after
// them: a run that tags, one that finds the area there, one whose record
// read comes up short after the lock, and one that ends before the lock.
struct break_case {
    const char* title;
    bool on;  // BREAK before the run
};

const std::vector<break_case> break_cases = {
    {"empty_list", true},
    {"empty_list", false},
    {"already_tagged_last", true},
    {"last_record_cut_short", true},
    {"last_record_cut_short", false},
    {"missing_user_file", true},
};

size_t case_titled(const std::string& title) {
    for (size_t k = 0; k < cases().size(); ++k)
        if (cases()[k].title == title) return k;
    throw std::runtime_error("no DOS case " + title);
}

// One run in DOSBox: a program on C:\, its tail, its directory's files.
struct job {
    std::string program;  // as DOS names it, say C:\ZOREK16.COM
    std::string tail;
    files_t files;
    bool merged;                         // standard error into standard output's file
    std::optional<std::string> cmdline;  // CMDLINE's value for the run, if any
    std::string break_before = "";       // ON or OFF: BREAK set so before the run, shown after
};

// The zorek cases, the start-up's tails, the merged runs, the runs between
// BREAK set and shown, in this order.
std::vector<job> all_jobs() {
    std::vector<job> j;
    for (const dos_case& c : cases())
        j.push_back({"C:\\ZOREK16.COM", c.tail, c.files, false, c.cmdline});
    for (const auto& [title, tail] : start_up_cases())
        j.push_back({"C:\\BIN\\ARGV.COM", tail, {}, false, std::nullopt});
    for (size_t k : merged_cases())
        j.push_back({"C:\\ZOREK16.COM", cases()[k].tail, cases()[k].files, true, std::nullopt});
    for (const break_case& b : break_cases) {
        const dos_case& c = cases()[case_titled(b.title)];
        j.push_back({"C:\\ZOREK16.COM", c.tail, c.files, false, c.cmdline, b.on ? "ON" : "OFF"});
    }
    return j;
}

struct result {
    int status = -1;  // -1: none recorded
    std::string out, err;
    std::string break_after;  // BRKSTATE.COM's line after a run with BREAK set before
    files_t files;            // the directory afterwards, subdirectories as a/b
};

std::optional<std::string> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

void put_files(const fs::path& dir, const files_t& files) {
    fs::create_directories(dir);
    for (const auto& [name, bytes] : files) spit(dir / name, bytes);
}

files_t files_in(const fs::path& dir) {
    files_t f;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            f[e.path().lexically_relative(dir).generic_string()] = *slurp(e.path());
    return f;
}

// The arguments the DOS start-up makes of a tail, for the host program.
std::vector<std::string> dos_arguments(const std::string& tail) {
    std::vector<char> text(tail.begin(), tail.end());
    text.push_back(0);
    char* argv[128];
    int n = sys::split_command_line(text.data(), static_cast<int>(tail.size()), sys::split_at_quote,
                                    argv, 128);
    return std::vector<std::string>(argv, argv + n);
}

std::string three_digits(size_t k) {
    const char d[] = {static_cast<char>('0' + k / 100 % 10), static_cast<char>('0' + k / 10 % 10),
                      static_cast<char>('0' + k % 10), 0};
    return d;
}

// Runs every case in one DOSBox start; fails with a reason, or fills in.
std::string run_all_in_dosbox(const std::string& dosbox, std::vector<result>& results) {
    harness::scratch_dir work;
    const fs::path root = work.path(), drive = root / "c";
    fs::create_directories(drive / "R");
    fs::copy_file(ZOREK16_COM, drive / "ZOREK16.COM");
    fs::copy_file(ERRTO_COM, drive / "ERRTO.COM");
    fs::create_directories(drive / "BIN");
    fs::copy_file(ARGV_COM, drive / "BIN" / "ARGV.COM");
    fs::copy_file(BRKSTATE_COM, drive / "BIN" / "BRKSTATE.COM");

    // A longer environment than DOSBox starts with, for the start-up to
    // find the program's path behind.
    std::string batch = "SET ZOREKA=" + std::string(100, 'a') + "\r\nSET ZOREKB=b\r\n";
    const std::vector<job> jobs = all_jobs();
    for (size_t k = 0; k < jobs.size(); ++k) {
        const std::string n = three_digits(k);
        put_files(drive / ("D" + n), jobs[k].files);
        const std::string error_file = jobs[k].merged ? "=" : "C:\\R\\E" + n;
        const std::string options = jobs[k].cmdline ? "+CMDLINE=" + *jobs[k].cmdline + "\r\n" : "";
        spit(drive / "R" / ("J" + n), error_file + "\r\nC:\\R\\S" + n + "\r\n" + options +
                                          jobs[k].program + "\r\n" + jobs[k].tail);
        if (!jobs[k].break_before.empty())
            batch += "C:\\BIN\\BRKSTATE.COM " + jobs[k].break_before + " >NUL\r\n";
        batch += "CD \\D" + n + "\r\nC:\\ERRTO.COM >C:\\R\\O" + n + " C:\\R\\J" + n + "\r\n";
        if (!jobs[k].break_before.empty()) batch += "C:\\BIN\\BRKSTATE.COM >C:\\R\\B" + n + "\r\n";
    }
    batch += "CD \\\r\n";
    spit(drive / "RUN.BAT", batch);
    // Headless and fast; a 386, so that an instruction of a later processor
    // stops the run (DOSBox then hangs until the time-out below).
    spit(root / "dosbox.conf",
         "[sdl]\nfullscreen=false\noutput=surface\n"
         "[cpu]\ncore=dynamic\ncputype=386\ncycles=fixed 300000\n"
         "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
         "[midi]\nmpu401=none\nmididevice=none\n"
         "[serial]\nserial1=disabled\nserial2=disabled\n"
         "[dos]\nems=false\numb=false\n");

    const std::string timeout = harness::find_on_path("timeout");
    if (timeout.empty()) return "timeout not found";
    const std::string conf = (root / "dosbox.conf").string(), mount = "mount c " + drive.string();
    std::vector<std::string> args = {timeout, "60", dosbox, "-conf",        conf, "-c",  mount,
                                     "-c",    "c:", "-c",   "call RUN.BAT", "-c", "exit"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // DOSBox writes no settings of its own into the real home directory.
    std::vector<std::string> envs = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                     "HOME=" + root.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (root / "dosbox.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int rc = posix_spawn(&pid, timeout.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return "cannot start dosbox";
    int st = 0;
    waitpid(pid, &st, 0);
    // DOSBox ends with status 0 whatever its programs did; timeout says 124.
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return "dosbox did not finish: " + slurp(log).value_or("");

    results.assign(jobs.size(), result());
    for (size_t k = 0; k < jobs.size(); ++k) {
        const std::string n = three_digits(k);
        result& r = results[k];
        r.out = slurp(drive / "R" / ("O" + n)).value_or("");
        r.err = slurp(drive / "R" / ("E" + n)).value_or("");
        if (auto s = slurp(drive / "R" / ("S" + n))) r.status = std::stoi(*s);
        r.break_after = slurp(drive / "R" / ("B" + n)).value_or("");
        r.files = files_in(drive / ("D" + n));
    }
    return "";
}

std::string printable(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            s += static_cast<char>(c);
        } else {
            const char* hex = "0123456789abcdef";
            s += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        }
    }
    return s;
}

// The same DOS binding on the host, over the stand-in of interrupt 21h.
const harness::program& host() { return harness::program_named("dos_standin"); }

// The one DOSBox run, shared by both suites.
class in_dosbox : public testing::TestWithParam<size_t> {
  public:
    static void SetUpTestSuite() {
        static bool ran = false;
        if (ran) return;
        ran = true;
        const std::string dosbox = harness::find_on_path("dosbox");
        if (dosbox.empty()) {
            std::cout << "skipped: dosbox not found on PATH" << std::endl;
            return;
        }
        found_dosbox() = true;
        problem() = run_all_in_dosbox(dosbox, dos_results());
    }

  protected:
    void SetUp() override {
        if (!found_dosbox()) GTEST_SKIP() << "dosbox not found";
        ASSERT_EQ(problem(), "");
    }

    static bool& found_dosbox() {
        static bool found = false;
        return found;
    }
    static std::string& problem() {
        static std::string p;
        return p;
    }
    static std::vector<result>& dos_results() {
        static std::vector<result> r;
        return r;
    }
};

using dosbox_vs_host = in_dosbox;

TEST_P(dosbox_vs_host, same_bytes) {
    const dos_case& c = cases()[GetParam()];
    const result& dos = dos_results()[GetParam()];
    SCOPED_TRACE("tail \"" + printable(c.tail) + "\"");

    harness::scratch_dir dir;
    dir.put(c.files);
    harness::outcome h;
    if (c.refused) {
        std::tie(h.out, h.err, h.status) = *c.refused;
    } else {
        h = harness::run(host(), dir.path(), dos_arguments(c.tail),
                         {"ZOREK_STANDIN_DOS_NO_SHARING=1"});
    }

    // Both ran the tool at all: its banner comes first.
    EXPECT_EQ(dos.out.rfind(ZOREK_TEST_BANNER, 0), 0u) << dos.out;
    EXPECT_EQ(dos.out, h.out);
    EXPECT_EQ(dos.err, h.err);
    EXPECT_EQ(dos.status, h.status);
    const files_t after = files_in(dir.path());
    EXPECT_EQ(dos.files.size(), after.size());
    for (const auto& [name, bytes] : after) {
        auto it = dos.files.find(name);
        if (it == dos.files.end()) {
            ADD_FAILURE() << name << " is not there after the DOS run";
            continue;
        }
        EXPECT_EQ(it->second, bytes) << "file " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, dosbox_vs_host, testing::Range<size_t>(0, cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].title);
                         });

// The host program with both streams into one file.
result run_host_merged(const std::string& dir, const std::vector<std::string>& args) {
    harness::side_file both;
    harness::launch how;
    how.env = {"ZOREK_STANDIN_DOS_NO_SHARING=1"};
    how.out_path = how.err_path = both.path;
    result r;
    r.status = harness::run(host(), dir, args, how).status;
    r.out = harness::slurp(both.path);
    r.files = files_in(dir);
    return r;
}

using dos_merged_streams = in_dosbox;

TEST_P(dos_merged_streams, same_order) {
    const dos_case& c = cases()[merged_cases()[GetParam()]];
    const result& dos = dos_results()[cases().size() + start_up_cases().size() + GetParam()];
    SCOPED_TRACE("tail \"" + printable(c.tail) + "\"");

    harness::scratch_dir dir;
    dir.put(c.files);
    const result host = run_host_merged(dir.path(), dos_arguments(c.tail));
    EXPECT_NE(dos.out.find(ZOREK_TEST_BANNER), std::string::npos) << dos.out;
    EXPECT_EQ(dos.out, host.out);
    EXPECT_EQ(dos.status, host.status);
    EXPECT_EQ(dos.files, host.files);
}

INSTANTIATE_TEST_SUITE_P(cases, dos_merged_streams,
                         testing::Range<size_t>(0, merged_cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[merged_cases()[info.param]].title);
                         });

using dos_break_state = in_dosbox;

TEST_P(dos_break_state, as_it_was_before_the_run) {
    const break_case& b = break_cases[GetParam()];
    const size_t plain = case_titled(b.title);
    const result& dos = dos_results()[cases().size() + start_up_cases().size() +
                                      merged_cases().size() + GetParam()];
    SCOPED_TRACE(std::string(b.title) + (b.on ? ", BREAK ON before" : ", BREAK OFF before"));
    EXPECT_EQ(dos.break_after, b.on ? "BREAK is on\r\n" : "BREAK is off\r\n");
    // The run itself went as without BREAK set.
    EXPECT_EQ(dos.out, dos_results()[plain].out);
    EXPECT_EQ(dos.err, dos_results()[plain].err);
    EXPECT_EQ(dos.status, dos_results()[plain].status);
    EXPECT_EQ(dos.files, dos_results()[plain].files);
}

INSTANTIATE_TEST_SUITE_P(cases, dos_break_state, testing::Range<size_t>(0, break_cases.size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             const break_case& b = break_cases[info.param];
                             return std::string(b.title) + (b.on ? "_break_on" : "_break_off");
                         });

using dos_start_up = in_dosbox;

TEST_P(dos_start_up, arguments) {
    const std::string& tail = start_up_cases()[GetParam()].second;
    const result& dos = dos_results()[cases().size() + GetParam()];
    SCOPED_TRACE("tail \"" + printable(tail) + "\"");

    // The path DOS ran the program by, then the tail's words.
    std::vector<std::string> args = dos_arguments(tail);
    args.insert(args.begin(), "C:\\BIN\\ARGV.COM");
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "]\r\n";
    EXPECT_EQ(dos.out, shown);
    EXPECT_EQ(dos.err, "");
    EXPECT_EQ(dos.status, static_cast<int>(args.size()));
}

INSTANTIATE_TEST_SUITE_P(tails, dos_start_up, testing::Range<size_t>(0, start_up_cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(start_up_cases()[info.param].first);
                         });

}  // namespace
