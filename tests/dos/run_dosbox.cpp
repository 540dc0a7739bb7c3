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
#include <string>
#include <vector>

#include "../../platform/command_line.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string caller = "Lee Baker";

std::string E(const std::string& name) { return "\x01" + name; }

// The caller is record 1 of three.
std::string three_users(const std::string& caller_areas, uint16_t struct_len = 386,
                        const std::string& record_name = caller) {
    return harness::tag_file(
        {{"Kim Archer", E("LOCAL")}, {record_name, caller_areas}, {"Pat Chen", E("SYSOP")}},
        struct_len);
}

using files_t = std::map<std::string, std::string>;

files_t bbs(const std::string& tags, uint16_t lastread = 1, const std::string& name = caller) {
    return {{"LASTUSER.BBS", harness::user_record(name, lastread)}, {"MTAG.BBS", tags}};
}

struct dos_case {
    const char* title;
    std::string tail;  // the command tail as DOS hands it over, leading blank included
    files_t files;     // the current directory before the run
};

// A list of one long entry that leaves exactly `room` bytes for entries
// before the field's last byte, which only a NUL may take.
std::string list_with_room(int room) {
    return E(std::string(static_cast<size_t>(346 - room), 'Z'));
}

std::vector<dos_case> make_cases() {
    const std::string base = E("NETMAIL") + E("FILES");
    const std::string tags = three_users(base);
    const std::string user = harness::user_record(caller, 1);
    std::vector<dos_case> c;

    // The command line and its splitting by the start-up.
    c.push_back({"no_arguments", "", bbs(tags)});
    c.push_back({"empty_tail_blanks", "   \t ", bbs(tags)});
    c.push_back({"unknown_switches", " /x /mlocal -q /", bbs(tags)});
    c.push_back({"value_in_next_argument", " /m foo", bbs(tags)});
    c.push_back({"later_m_empties", " /mfoo /m", bbs(tags)});
    c.push_back({"upper_M_and_hyphen", " -Mlocal", bbs(tags)});
    c.push_back({"any_first_character", " xmlocal", bbs(tags)});
    c.push_back({"high_bytes_pass_unchanged", " /m\xe9t\xe9", bbs(tags)});
    c.push_back({"lower_case_area", " /mnet-1.x", bbs(tags)});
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
    c.push_back({"overlong_area", " /m" + std::string(40, 'a'), bbs(tags)});
    c.push_back({"longest_area", " /m" + std::string(39, 'b'), bbs(three_users(E("X")))});
    c.push_back({"too_long_stops_at_once", " /m" + std::string(40, 'a') + " /x", bbs(tags)});
    c.push_back({"long_user_path", " /l" + std::string(100, 'u') + " /mlocal", bbs(tags)});

    // The user file.
    c.push_back({"missing_user_file", " /mlocal", {{"MTAG.BBS", tags}}});
    c.push_back({"short_user_file",
                 " /mlocal",
                 {{"LASTUSER.BBS", user.substr(0, 239)}, {"MTAG.BBS", tags}}});
    c.push_back({"other_user_file",
                 " /lCALLER.DAT /mlocal",
                 {{"CALLER.DAT", user},
                  {"LASTUSER.BBS", harness::user_record("Kim Archer", 0)},
                  {"MTAG.BBS", tags}}});
    c.push_back({"two_l_last_wins",
                 " /lNONE.DAT /lCALLER.DAT /mlocal",
                 {{"CALLER.DAT", user}, {"MTAG.BBS", tags}}});

    // The tag file.
    c.push_back({"missing_tag_file", " /mlocal", {{"LASTUSER.BBS", user}}});
    c.push_back({"empty_tag_file", " /mlocal", {{"LASTUSER.BBS", user}, {"MTAG.BBS", ""}}});
    c.push_back({"one_byte_tag_file", " /mlocal", {{"LASTUSER.BBS", user}, {"MTAG.BBS", "\x82"}}});
    c.push_back({"bad_record_length", " /mlocal", bbs(three_users(base, 385))});
    c.push_back({"record_length_1", " /mlocal", bbs(three_users(base, 1))});
    c.push_back({"record_length_0", " /mlocal", bbs(three_users(base, 0))});
    c.push_back({"record_length_8000", " /mlocal", bbs(three_users(base, 0x8000))});
    c.push_back({"record_length_FFFF", " /mlocal", bbs(three_users(base, 0xFFFF))});
    {
        // Records 400 bytes apart, with bytes behind each record.
        std::string f = three_users(base, 400);
        for (size_t r = 0; r < 3; ++r) f.replace(r * 400 + 386, 14, std::string(14, '\x7f'));
        c.push_back({"records_400_apart", " /mlocal", bbs(f)});
    }
    c.push_back(
        {"other_tag_file",
         " /tTAGS.DAT /mlocal",
         {{"LASTUSER.BBS", user}, {"MTAG.BBS", three_users(E("LOCAL"))}, {"TAGS.DAT", tags}}});
    c.push_back({"not_in_file", " /mlocal", bbs(tags, 3)});
    c.push_back({"index_65535", " /mlocal", bbs(tags, 0xFFFF)});
    c.push_back({"record_cut_short", " /mlocal", bbs(tags.substr(0, 3 * 386 - 1), 2)});
    c.push_back({"first_record", " /msysop", bbs(tags, 0, "Kim Archer")});
    c.push_back({"other_name", " /mlocal", bbs(three_users(base, 386, "Lee Bakers"))});
    c.push_back({"name_ignores_case", " /mlocal", bbs(three_users(base, 386, "lEE bAKER"))});
    c.push_back({"high_bytes_keep_their_case", " /mlocal",
                 bbs(harness::tag_file({{"Jos\xe9", ""}}), 0, "JOS\xc9")});
    {
        const std::string full(36, 'N');  // no NUL in either name field
        std::string other = full;
        other[35] = 'M';
        c.push_back({"names_of_36", " /mlocal", bbs(harness::tag_file({{full, ""}}), 0, full)});
        c.push_back(
            {"names_of_36_differ", " /mlocal", bbs(harness::tag_file({{other, ""}}), 0, full)});
    }
    c.push_back({"missing_tag_path_shown", " /tDATA\\NONE.BBS /mlocal", bbs(tags)});

    // The area list.
    c.push_back({"empty_list", " /mlocal", bbs(three_users(""))});
    c.push_back({"new_area", " /mlocal", bbs(tags)});
    c.push_back({"already_tagged", " /mnetmail", bbs(tags)});
    c.push_back({"already_tagged_last", " /mfiles", bbs(tags)});
    c.push_back({"tagged_twice", " /mfiles", bbs(three_users(E("FILES") + base))});
    {
        // More lines than standard output's 512-byte block holds.
        std::string list;
        for (int k = 0; k < 40; ++k) list += E("LOCAL");
        c.push_back({"many_already_tagged", " /x /mlocal", bbs(three_users(list))});
    }
    c.push_back({"main_beside_mainx", " /mmain", bbs(three_users(E("MAINX") + E("XMAIN")))});
    c.push_back({"mainx_beside_main", " /mmainx", bbs(three_users(E("MAIN")))});
    c.push_back({"exactly_room", " /mab", bbs(three_users(list_with_room(3)))});
    c.push_back({"no_room", " /mabc", bbs(three_users(list_with_room(3)))});
    c.push_back({"list_without_nul", " /mlocal", bbs(three_users(E(std::string(347, 'Q'))))});
    c.push_back({"list_without_nul_holding_it", " /mlocal",
                 bbs(three_users(std::string(342, 'Z') + E("LOCAL")))});
    c.push_back({"lower_case_entry_is_another", " /mlocal", bbs(three_users(E("local")))});
    c.push_back({"bytes_behind_the_list_kept", " /mb",
                 bbs(three_users(E("A") + std::string(1, '\0') + "leftover"))});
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
        for (const char* title : {"unknown_switches", "value_in_next_argument", "missing_user_file",
                                  "tail_of_126", "many_already_tagged"})
            for (size_t k = 0; k < cases().size(); ++k)
                if (std::string(cases()[k].title) == title) v.push_back(k);
        return v;
    }();
    return all;
}

// One run in DOSBox: a program on C:\, its tail, its directory's files.
struct job {
    std::string program;  // as DOS names it, say C:\ZOREK16.COM
    std::string tail;
    files_t files;
    bool merged;  // standard error into standard output's file
};

// The zorek cases, the start-up's tails, the merged runs, in this order.
std::vector<job> all_jobs() {
    std::vector<job> j;
    for (const dos_case& c : cases()) j.push_back({"C:\\ZOREK16.COM", c.tail, c.files, false});
    for (const auto& [title, tail] : start_up_cases())
        j.push_back({"C:\\BIN\\ARGV.COM", tail, {}, false});
    for (size_t k : merged_cases())
        j.push_back({"C:\\ZOREK16.COM", cases()[k].tail, cases()[k].files, true});
    return j;
}

struct result {
    int status = -1;  // -1: none recorded
    std::string out, err;
    files_t files;  // the directory afterwards, subdirectories as a/b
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

    // A longer environment than DOSBox starts with, for the start-up to
    // find the program's path behind.
    std::string batch = "SET ZOREKA=" + std::string(100, 'a') + "\r\nSET ZOREKB=b\r\n";
    const std::vector<job> jobs = all_jobs();
    for (size_t k = 0; k < jobs.size(); ++k) {
        const std::string n = three_digits(k);
        put_files(drive / ("D" + n), jobs[k].files);
        const std::string error_file = jobs[k].merged ? "=" : "C:\\R\\E" + n;
        spit(drive / "R" / ("J" + n),
             error_file + "\r\nC:\\R\\S" + n + "\r\n" + jobs[k].program + "\r\n" + jobs[k].tail);
        batch += "CD \\D" + n + "\r\nC:\\ERRTO.COM >C:\\R\\O" + n + " C:\\R\\J" + n + "\r\n";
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

    const std::string timeout = find_on_path("timeout");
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

// The one DOSBox run, shared by both suites.
class in_dosbox : public testing::TestWithParam<size_t> {
  public:
    static void SetUpTestSuite() {
        static bool ran = false;
        if (ran) return;
        ran = true;
        const std::string dosbox = find_on_path("dosbox");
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
    put_files(dir.path(), c.files);
    const harness::program host{"dos", ZOREK16_HOST, "\r\n"};
    harness::outcome h =
        harness::run(host, dir.path(), dos_arguments(c.tail), {"ZOREK_STANDIN_DOS_NO_SHARING=1"});

    // Both ran the tool at all: its banner comes first.
    EXPECT_EQ(dos.out.rfind("ZOREK 1.0", 0), 0u) << dos.out;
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
    const std::string out = dir + ".merged";
    std::vector<std::string> all = {ZOREK16_HOST};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    result r;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("ZOREK_STANDIN_DOS_NO_SHARING", "1", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    r.out = slurp(out).value_or("");
    unlink(out.c_str());
    r.files = files_in(dir);
    return r;
}

using dos_merged_streams = in_dosbox;

TEST_P(dos_merged_streams, same_order) {
    const dos_case& c = cases()[merged_cases()[GetParam()]];
    const result& dos = dos_results()[cases().size() + start_up_cases().size() + GetParam()];
    SCOPED_TRACE("tail \"" + printable(c.tail) + "\"");

    harness::scratch_dir dir;
    put_files(dir.path(), c.files);
    const result host = run_host_merged(dir.path(), dos_arguments(c.tail));
    EXPECT_NE(dos.out.find("ZOREK 1.0"), std::string::npos) << dos.out;
    EXPECT_EQ(dos.out, host.out);
    EXPECT_EQ(dos.status, host.status);
    EXPECT_EQ(dos.files, host.files);
}

INSTANTIATE_TEST_SUITE_P(cases, dos_merged_streams,
                         testing::Range<size_t>(0, merged_cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[merged_cases()[info.param]].title);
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
