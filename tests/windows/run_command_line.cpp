// zorek.exe's own command-line splitter under Wine, on lines of a launcher's
// own making, handed over byte for byte by RAWRUN.EXE (Wine, given
// arguments, always puts the program's name first).  The program's name
// runs to the first blank or tab outside double quotes, with no backslash
// rule: a line that begins with a blank or a tab has an empty name, and all
// of it is arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cases.h"
#include "harness.h"

namespace {

using harness::banner;
using harness::E;

struct raw_line {
    const char* title;
    std::string line;
    std::string out, err;
    int status;
};
void PrintTo(const raw_line& l, std::ostream* os) { *os << l.title; }

const std::string tagged = "LOCAL now tagged.\n";
const std::string no_area = "No area to tag.  You must specify a /m parameter.\n";
const raw_line raw_lines[] = {
    {"leading_blank", " /mlocal", tagged, "", 0},
    {"leading_tab", "\t/mlocal", tagged, "", 0},
    {"leading_blanks_and_tabs", " \t /mlocal", tagged, "", 0},
    {"name_first", "zorek.exe /mlocal", tagged, "", 0},
    {"quoted_name_with_a_blank", "\"C:\\my bbs\\zorek.exe\" /mlocal", tagged, "", 0},
    {"backslash_before_a_quote_in_the_name", "C:\\bbs\\\"x y\" /mlocal", tagged, "", 0},
    {"switch_in_the_name", "/mlocal", "", no_area, 2},
};

class WindowsCommandLine : public testing::TestWithParam<raw_line> {};

TEST_P(WindowsCommandLine, ProgramNameEndsAtTheFirstBlankOrTab) {
    const raw_line& l = GetParam();
    const harness::program& p = harness::program_named("windows");
    if (!p.missing.empty()) GTEST_SKIP() << p.missing;
    std::string exe = "Z:" + p.command.back();
    std::replace(exe.begin(), exe.end(), '/', '\\');
    // RAWRUN.EXE under Wine, which runs zorek.exe with the line.
    harness::program rawrun = p;
    rawrun.command = {p.command.front(), RAWRUN_EXE, exe, l.line};
    harness::test_case c;
    c.title = l.title;
    c.before = harness::bbs(harness::three_users(E("NETMAIL") + E("FILES")));
    c.want = {l.status, banner + l.out, l.err, {}};
    if (l.status == 0)
        c.want.after = {{"MTAG.BBS", harness::three_users(E("NETMAIL") + E("FILES") + E("LOCAL"))}};
    harness::run_and_check(rawrun, "RawLine", c);
}

INSTANTIATE_TEST_SUITE_P(RawLine, WindowsCommandLine, testing::ValuesIn(raw_lines),
                         [](const testing::TestParamInfo<raw_line>& info) {
                             return std::string("windows_") + info.param.title;
                         });

}  // namespace
