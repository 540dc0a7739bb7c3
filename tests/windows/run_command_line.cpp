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

TEST(WindowsCommandLine, ProgramNameEndsAtTheFirstBlankOrTab) {
    const harness::program& p = harness::program_named("windows");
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
