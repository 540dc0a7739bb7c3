// What only a DOS host shows, as tables of cases for the programs under
// test that run on one (the trait dos_tail): the command tail as DOS hands
// it over and its splitting by the start-up, CMDLINE for a line over 126
// bytes, BREAK as the caller left it, and the start-up's arguments seen by
// ARGV.COM, the start-up of ZOREK16.COM with an entry that shows them; the
// phantom drive of a PC with one floppy drive (the trait one_floppy); and
// ZOREK16.COM's own calls on the tag file, as the launcher notes them.
#include <string>
#include <tuple>
#include <vector>

#include "behaviour_table.h"
#include "cases.h"
#include "shared/command_line.h"

namespace {

using harness::banner;
using harness::bbs;
using harness::caller;
using harness::E;
using harness::expected;
using harness::test_case;
using harness::three_users;

const std::string base_list = E("NETMAIL") + E("FILES");
const std::string tags = three_users(base_list);
const std::string no_area = "No area to tag.  You must specify a /m parameter.\n";

// A run given the tail, and what it must end with.
test_case tail_case(const std::string& title, const std::string& tail, const harness::files& files,
                    const expected& want) {
    test_case c;
    c.title = title;
    c.dos.tail = tail;
    c.before = files;
    c.want = want;
    return c;
}

// A line of 127 bytes: FIRST, then user-file switches and blanks, then the
// area ABCDEFGHIJ as its last argument, which a cut at 126 bytes shortens.
std::string line_of_127(const std::string& first) {
    const std::string last = " /mabcdefghij";
    std::string tail = first;
    while (tail.size() + 15 + last.size() <= 127) tail += " /lLASTUSER.BBS";
    return tail + std::string(127 - last.size() - tail.size(), ' ') + last;
}

// Tagged: the error lines, and the area appended to the caller's list.
expected tagged(const std::string& area, const std::string& err) {
    return {
        0, banner + area + " now tagged.\n", err, {{"MTAG.BBS", three_users(base_list + E(area))}}};
}

std::vector<test_case> make_tail_cases() {
    std::vector<test_case> v;
    const harness::files usual = bbs(tags);
    v.push_back(tail_case("empty_tail_blanks", "   \t ", usual, {2, banner, no_area, {}}));
    v.push_back(tail_case("tabs_and_runs", "\t/mlocal \t  /y\t", usual,
                          tagged("LOCAL", "Unknown switch: /y\n")));
    // Quotes group the text between them, and a quote ends the word before it.
    v.push_back(tail_case("quoted_blank", " \"/ma b\" /mlocal", usual, tagged("LOCAL", "")));
    v.push_back(tail_case("quote_ends_word", " /mfoo\"bar\"x", usual,
                          tagged("FOO", "Unknown switch: bar\nUnknown switch: x\n")));
    v.push_back(tail_case("backslash_quote", " /x\\\"y /mlocal \\z", usual,
                          tagged("LOCAL", "Unknown switch: /x\"y\nUnknown switch: \\z\n")));
    v.push_back(
        tail_case("empty_quotes", " \"\" /mlocal", usual, tagged("LOCAL", "Unknown switch: \n")));
    v.push_back(tail_case("open_quote", " /mlocal \"/q r", usual,
                          tagged("LOCAL", "Unknown switch: /q r\n")));
    v.push_back(
        tail_case("wildcards_kept", " /m*.? /x*", usual, tagged("*.?", "Unknown switch: /x*\n")));
    {
        // The longest tail DOS can carry: 126 bytes.
        std::string tail = " /mlocal", err;
        while (tail.size() + 3 <= 126) tail += " /q", err += "Unknown switch: /q\n";
        const size_t pad = 126 - tail.size();
        tail += std::string(pad, 'z');
        err.replace(err.size() - 1, 1, std::string(pad, 'z') + "\n");
        v.push_back(tail_case("tail_of_126", tail, usual, tagged("LOCAL", err)));
        test_case merged = tail_case("tail_of_126_merged", tail, usual, tagged("LOCAL", ""));
        merged.merged = true;
        merged.want.out = err + merged.want.out;
        v.push_back(merged);
    }
    {
        // 77 arguments from 124 bytes: "" is an empty argument; the last
        // area given wins.
        std::string tail = " /mold", err;
        for (int k = 0; k < 37; ++k)
            tail += "\"\"x", err += "Unknown switch: \nUnknown switch: x\n";
        tail += "\"\"/mnew";
        err += "Unknown switch: \n";
        v.push_back(tail_case("empty_quotes_make_77_arguments", tail, usual, tagged("NEW", err)));
    }
    {
        // A line of 127 bytes: DOS hands over 126 of them with the length
        // byte 7Fh.  CMDLINE is the whole line when what follows the
        // program's name in it (up to a blank, a tab, '/', ',', ';' or '=',
        // where FreeCOM ends it too, leading blanks skipped) begins with
        // those 126 bytes; else the line is refused as cut, saying what
        // arrived last, not tagged short or from another line.
        const auto refused = [](const std::string& what) {
            return expected{2,
                            banner,
                            "Switch value too long: " + what + "... (line cut at 126 characters)\n",
                            {}};
        };
        const auto with_cmdline = [](test_case c, const std::string& cmdline) {
            c.dos.cmdline = cmdline;
            return c;
        };
        const std::string tail = line_of_127(" /lLASTUSER.BBS");
        v.push_back(
            with_cmdline(tail_case("line_of_127_in_cmdline", tail, usual, tagged("ABCDEFGHIJ", "")),
                         "C:\\ZOREK16.COM" + tail));
        for (const auto& [name, first, err] :
             {std::tuple{"slash", "/lLASTUSER.BBS", ""},
              {"tab", "\t/lLASTUSER.BBS", ""},
              {"semicolon", "; /lLASTUSER.BBS", "Unknown switch: ;\n"}}) {
            const std::string at = line_of_127(first);
            v.push_back(with_cmdline(tail_case(std::string("cmdline_name_ends_at_") + name, at,
                                               usual, tagged("ABCDEFGHIJ", err)),
                                     "  ZOREK16" + at));
        }
        v.push_back(tail_case("line_of_127_cut", tail, usual, refused("/mabcdefghi")));
        std::string other_126th = "C:\\ZOREK16.COM" + tail;
        other_126th[14 + 125] = 'X';
        v.push_back(with_cmdline(
            tail_case("cmdline_other_at_byte_126", tail, usual, refused("/mabcdefghi")),
            other_126th));
        // A line cut on a blank: all that arrived is whole.
        const std::string right = " /mright" + std::string(130 - 8, ' ');
        v.push_back(
            with_cmdline(tail_case("stale_cmdline_refused", right, usual, refused("/mright ")),
                         "OTHER.EXE /mstale /x"));
        v.push_back(with_cmdline(
            tail_case("empty_cmdline_refused", right, usual, refused("/mright ")), ""));
        v.push_back(tail_case("cut_on_a_blank", right, usual, refused("/mright ")));
        v.push_back(tail_case("all_blank_tail_cut", std::string(130, ' '), usual, refused("")));
    }
    {
        // The tail ends at its first CR, whatever its length byte says:
        // a launcher's length may run past the CR over the old bytes of an
        // earlier, longer line.  Those name another tag file, which stays
        // as it was; a length byte of 7Fh beyond the CR says nothing of a
        // cut either.
        harness::files f = usual;
        f["FF/MTAG.BBS"] = three_users(E("SYSOP"));
        v.push_back(tail_case("cr_inside_the_length", "/mLOCAL\r /tFF\\MTAG.BBS", f,
                              tagged("LOCAL", "")));
        v.push_back(tail_case("cr_inside_a_length_of_7fh",
                              "/mLOCAL\r /tFF\\MTAG.BBS" + std::string(120, 'x'), f,
                              tagged("LOCAL", "")));
        v.push_back(tail_case("cr_first", "\r /mLOCAL", usual, {2, banner, no_area, {}}));
    }
    v.push_back(tail_case("long_user_path", " /l" + std::string(100, 'u') + " /mlocal", usual,
                          {2, banner, "Unable to open " + std::string(100, 'u') + "\n", {}}));
    {
        harness::files f = {{"CALLER.DAT", harness::user_record(caller, 1)},
                            {"LASTUSER.BBS", harness::user_record("Kim Archer", 0)},
                            {"MTAG.BBS", tags}};
        v.push_back(tail_case("other_user_file", " /lCALLER.DAT /mlocal", f, tagged("LOCAL", "")));
    }
    v.push_back(tail_case("missing_tag_path_shown", " /tDATA\\NONE.BBS /mlocal", usual,
                          {2, banner, "Unable to open DATA\\NONE.BBS\n", {}}));
    return v;
}

const std::vector<test_case>& tail_cases() {
    static const std::vector<test_case> all = make_tail_cases();
    return all;
}

ZOREK_TABLE(Dos, CommandTail, tail_cases);

// How a DOS system treats the run beyond its command line.
std::vector<test_case> make_system_cases() {
    std::vector<test_case> v;
    {
        // A path DOS is handed with a '.' in the byte before it: the
        // program loaded into memory full of dots, ".\" paths, and files
        // of the same names in the parent folder, which are another
        // caller's.  FreeDOS kernel 2043 reads that byte and would take
        // ".\X" for "..\X".
        test_case c;
        c.title = "dot_paths_name_its_own_folder";
        c.args = {"/l.\\LASTUSER.BBS", "/t.\\MTAG.BBS", "/mlocal"};
        c.before = bbs(tags);
        c.before["../LASTUSER.BBS"] = harness::user_record("Kim Archer", 0);
        c.before["../MTAG.BBS"] = three_users(E("SYSOP"));
        c.dos.dots = true;
        c.want = tagged("LOCAL", "");
        v.push_back(c);
    }
    {
        // The BBS files on a write-protected disk: DOS turns the write into
        // a critical error, which the program answers with Fail; no prompt
        // waits, and the file is as it was.
        test_case c;
        c.title = "write_protected_disk";
        c.args = {"/mlocal"};
        c.before = bbs(tags);
        c.dos.write_protected = true;
        c.want = {2, banner, "Unable to write MTAG.BBS\n", {}};
        v.push_back(c);
    }
    // A BBS file on B: of a PC with one floppy drive, whose letter in use
    // is A:.  Opened, it would make DOS ask for a diskette on the screen
    // and wait for a key: the path is refused as one the run cannot open,
    // and the files of the same names in the current folder are left alone.
    for (const auto& [title, arg, path] :
         {std::tuple{"phantom_drive_user_file", "/lB:\\LASTUSER.BBS", "B:\\LASTUSER.BBS"},
          {"phantom_drive_tag_file", "/tB:\\MTAG.BBS", "B:\\MTAG.BBS"},
          {"phantom_drive_lower_case_letter", "/tb:MTAG.BBS", "b:MTAG.BBS"}}) {
        test_case c;
        c.title = title;
        c.args = {"/mlocal", arg};
        c.before = bbs(tags);
        c.needs = harness::one_floppy;
        c.want = {2, banner, std::string("Unable to open ") + path + "\n", {}};
        v.push_back(c);
    }
    {
        // A line of 127 characters typed in a batch file: the shell hands
        // over 126 of them with the length byte 7Fh and sets CMDLINE to the
        // whole line, and the whole line is taken.
        test_case c = tail_case("typed_line_of_127", line_of_127(" /lLASTUSER.BBS"), bbs(tags),
                                tagged("ABCDEFGHIJ", ""));
        c.dos.typed = true;
        v.push_back(c);
    }
    return v;
}

const std::vector<test_case>& system_cases() {
    static const std::vector<test_case> all = make_system_cases();
    return all;
}

ZOREK_TABLE(DosSystem, Kernel, system_cases);

// Runs with BREAK set on or off before them and shown after them: one that
// tags, one that finds the area there, one whose record read comes up short
// after the lock, and one that ends before the lock.  ZOREK16.COM turns
// BREAK off from before the record's lock to after its unlock and must
// leave it as it found it; the run itself goes as without BREAK set.
std::vector<test_case> make_break_cases() {
    std::vector<test_case> v;
    const std::pair<const char*, bool> runs[] = {
        {"empty_list", true},
        {"empty_list", false},
        {"already_tagged_last", true},
        {"last_record_cut_short", true},
        {"last_record_cut_short", false},
        {"missing_user_file", true},
    };
    for (const auto& [title, on] : runs)
        for (const test_case& row : behaviour::table())
            if (row.title == title) {
                test_case c = row;
                c.title = row.title + (on ? "_break_on" : "_break_off");
                c.dos.break_before = on;
                v.push_back(c);
            }
    return v;
}

const std::vector<test_case>& break_cases() {
    static const std::vector<test_case> all = make_break_cases();
    return all;
}

ZOREK_TABLE(Break, KeptAsItWas, break_cases);

// ZOREK16.COM's own calls of interrupt 21h on the tag file, as ERRTO.COM
// notes them while it runs: the record is locked, read, written and
// committed (68h), the commit answered before anything else is asked of the
// file, and only then unlocked and the file closed.  Without file sharing
// support (DOSBox) the lock answers invalid function and the run goes on
// without it, so there is no unlock; a DOS whose locks are mandatory ones
// where it has them at all (FreeDOS with SHARE) grants the lock, and the
// unlock follows the commit.  A run that finds the area there writes
// nothing, and commits nothing.  The caller's record is record 1 of
// records 400 bytes apart: its 386 bytes lie at 400.
test_case calls_case(const char* title, const char* area, const expected& want,
                     const std::string& unlocked, const std::string& locked) {
    test_case c;
    c.title = title;
    c.args = {std::string("/m") + area};
    c.before = bbs(three_users(base_list, 400));
    c.dos.calls = true;
    c.want = want;
    c.want.after[harness::dos_calls_file] = unlocked;
    c.with_mandatory_locks = want;
    c.with_mandatory_locks->after[harness::dos_calls_file] = locked;
    return c;
}

std::vector<test_case> make_calls_cases() {
    const std::string opened =
        "open 42h -> ok\n"
        "device information -> file\n"
        "read 2 -> 2\n";
    const std::string read = "seek 400 -> 400\nread 386 -> 386\n";
    const std::string written = "seek 400 -> 400\nwrite 386 -> 386\ncommit -> ok\n";
    const std::string no_lock = "lock 400 386 -> error 1\n", lock = "lock 400 386 -> ok\n";
    const std::string unlock = "unlock 400 386 -> ok\n", close = "close -> ok\n";
    return {
        calls_case("now_tagged", "local",
                   {0,
                    banner + "LOCAL now tagged.\n",
                    "",
                    {{"MTAG.BBS", three_users(base_list + E("LOCAL"), 400)}}},
                   opened + no_lock + read + written + close,
                   opened + lock + read + written + unlock + close),
        calls_case("already_tagged", "files", {0, banner + "FILES already tagged.\n", "", {}},
                   opened + no_lock + read + close, opened + lock + read + unlock + close),
    };
}

const std::vector<test_case>& calls_cases() {
    static const std::vector<test_case> all = make_calls_cases();
    return all;
}

ZOREK_TABLE(DosCalls, OnTheTagFile, calls_cases);

// ARGV.COM shows each argument it gets in brackets, one a line, and ends
// with their count: the path DOS ran it by, then the tail's words up to its
// first CR split by the DOS rule of the shared splitter.
test_case start_up_case(const char* title, const std::string& tail) {
    const std::string taken = tail.substr(0, tail.find('\r'));
    std::vector<char> text(taken.begin(), taken.end());
    text.push_back(0);
    char* argv[128];
    const int n = sys::split_command_line(text.data(), static_cast<int>(taken.size()),
                                          sys::split_at_quote, argv, 128);
    std::string shown = "[C:\\BIN\\ARGV.COM]\n";
    for (int k = 0; k < n; ++k) shown += std::string("[") + argv[k] + "]\n";
    test_case c;
    c.title = title;
    c.dos.program = "C:\\BIN\\ARGV.COM";
    c.dos.tail = tail;
    c.want = {n + 1, shown, "", {}};
    return c;
}

std::vector<test_case> make_start_up_cases() {
    std::string many;
    while (many.size() + 2 <= 126) many += " x";
    return {
        start_up_case("empty_tail", ""),
        start_up_case("blanks_only", "  \t  "),
        start_up_case("one_argument", " /mlocal"),
        start_up_case("no_leading_blank", "/a/b"),
        start_up_case("runs_of_blanks_and_tabs", "\t a \t\tb   c\t"),
        start_up_case("quotes", " \"a b\" c\"d e\"f \"\" \"g"),
        start_up_case("backslashes", " a\\b \\\"c\\ \\"),
        start_up_case("wildcards", " *.* ?x"),
        start_up_case("high_bytes", " \x82\xe9 \xff"),
        start_up_case("tail_of_126", " " + std::string(125, 'q')),
        start_up_case("many_arguments", many),
        start_up_case("cr_ends_the_tail", " a b\r c d"),
    };
}

const std::vector<test_case>& start_up_cases() {
    static const std::vector<test_case> all = make_start_up_cases();
    return all;
}

ZOREK_TABLE(StartUp, DosArguments, start_up_cases);

}  // namespace
