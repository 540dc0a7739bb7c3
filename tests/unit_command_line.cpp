// The start-up's command-line splitter, under its three rules.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "shared/command_line.h"

namespace {

// Feeds tables of command lines to the splitter and compares the arguments that come back with the
// expected lists. The split helper does the common work: it copies a line into a writable buffer,
// calls sys::split_command_line under the requested rule, checks the memory bounds and returns the
// arguments as strings. Program-name rows pass through sys::split_program_name first, and the text
// from the returned index on goes to the same helper. The last tests cover the argument limit and
// a line of 126 bytes.
struct split_case {
    const char* title;
    std::string line;
    std::vector<std::string> os2;  // join_quoted
    std::vector<std::string> dos;  // split_at_quote
    std::vector<std::string> win;  // count_backslashes
};

using v = std::vector<std::string>;

// The rules part ways at quotes. ab"c d"ef is the one argument abc def under join_quoted and
// count_backslashes, while split_at_quote also ends an argument at a quote and gives ab, c d and
// ef. With two backslashes before the quote, the first two rules keep one backslash and take the
// quote as text; count_backslashes halves the pair and lets the quote open quoted text, leaving
// a\b.
const split_case cases[] = {
    {"empty", "", v{}, v{}, v{}},
    {"blanks_only", " \t  ", v{}, v{}, v{}},
    {"one_word", "/mlocal", v{"/mlocal"}, v{"/mlocal"}, v{"/mlocal"}},
    {"blank_and_tab", "/mlocal\t/x /q", v{"/mlocal", "/x", "/q"}, v{"/mlocal", "/x", "/q"},
     v{"/mlocal", "/x", "/q"}},
    {"runs_count_as_one", "  a \t \t b   ", v{"a", "b"}, v{"a", "b"}, v{"a", "b"}},
    {"quotes_group_and_go", "/l\"my users.bbs\" x", v{"/lmy users.bbs", "x"},
     v{"/l", "my users.bbs", "x"}, v{"/lmy users.bbs", "x"}},
    {"quoted_word_alone", "\"a b\" \"\tc\"", v{"a b", "\tc"}, v{"a b", "\tc"}, v{"a b", "\tc"}},
    {"quote_in_mid_word", "ab\"c d\"ef", v{"abc def"}, v{"ab", "c d", "ef"}, v{"abc def"}},
    {"closing_quote_in_mid_word", "\"ab\"cd", v{"abcd"}, v{"ab", "cd"}, v{"abcd"}},
    {"backslash_quote", "a\\\"b", v{"a\"b"}, v{"a\"b"}, v{"a\"b"}},
    {"backslash_quote_in_quotes", "\"a \\\" b\"", v{"a \" b"}, v{"a \" b"}, v{"a \" b"}},
    {"backslash_quote_alone", "\\\"", v{"\""}, v{"\""}, v{"\""}},
    {"backslashes_kept", "c:\\bbs\\mtag.bbs \\ x\\", v{"c:\\bbs\\mtag.bbs", "\\", "x\\"},
     v{"c:\\bbs\\mtag.bbs", "\\", "x\\"}, v{"c:\\bbs\\mtag.bbs", "\\", "x\\"}},
    {"double_backslash_then_quote", "a\\\\\"b", v{"a\\\"b"}, v{"a\\\"b"}, v{"a\\b"}},
    {"wildcards_untouched", "*.bbs ?tag*", v{"*.bbs", "?tag*"}, v{"*.bbs", "?tag*"},
     v{"*.bbs", "?tag*"}},
    {"empty_quotes_give_empty_argument", "a \"\" b", v{"a", "", "b"}, v{"a", "", "b"},
     v{"a", "", "b"}},
    {"empty_quotes_in_mid_word", "ab\"\"cd", v{"abcd"}, v{"ab", "", "cd"}, v{"abcd"}},
    {"open_quote_runs_to_end", "a \"b c", v{"a", "b c"}, v{"a", "b c"}, v{"a", "b c"}},
    {"open_quote_in_mid_word", "a\"b c", v{"ab c"}, v{"a", "b c"}, v{"ab c"}},
    {"other_bytes_ordinary", "\r\n\xe9 x", v{"\r\n\xe9", "x"}, v{"\r\n\xe9", "x"},
     v{"\r\n\xe9", "x"}},
};

// What only the Windows rule has: backslashes counted before a quote, and
// "" inside quoted text.
struct windows_case {
    const char* title;
    std::string line;
    std::vector<std::string> args;
};

// Before a quote, 2n backslashes give n and the quote still groups; 2n + 1 give n and a literal
// quote. So four leave two and open quoted text, five leave two and a quote character. Inside
// quoted text a doubled quote yields one quote character and the quoting goes on: "a""b" c gives
// a"b and c.
const windows_case windows_cases[] = {
    {"three_backslashes_quote", "a\\\\\\\"b", v{"a\\\"b"}},
    {"four_backslashes_quote_opens", "a\\\\\\\\\"b c\"", v{"a\\\\b c"}},
    {"five_backslashes_quote", "\\\\\\\\\\\"", v{"\\\\\""}},
    {"backslashes_before_other_bytes", "\\\\a\\\\\\ b\\\\", v{"\\\\a\\\\\\", "b\\\\"}},
    {"backslashes_alone", "\\\\ \\", v{"\\\\", "\\"}},
    {"quoted_path_closed_after_two", "\"C:\\BBS\\\\\" /x", v{"C:\\BBS\\", "/x"}},
    {"quoted_path_left_open_by_one", "\"C:\\BBS\\\" /x", v{"C:\\BBS\" /x"}},
    {"doubled_quote_in_quotes", "\"a\"\"b\" c", v{"a\"b", "c"}},
    {"doubled_quote_then_closing_quote", "\"a\"\"\" b", v{"a\"", "b"}},
    {"four_quotes", "\"\"\"\"", v{"\""}},
    {"doubled_quote_outside_quotes", "a\"\"b \"\"", v{"ab", ""}},
    {"backslashes_in_quotes_before_doubled_quote", "\"a\\\\\"\"b\"", v{"a\\\"b"}},
};

std::vector<std::string> split(const std::string& line, sys::split_rule rule, int max_args = 16) {
    // Exactly length + 1 bytes, as the start-up gives; the canary behind
    // them must survive.
    std::vector<char> text(line.begin(), line.end());
    // This byte, at index line.size(), may be overwritten to end the last argument. It is not NUL,
    // so an argument that reaches the end of the line needs a terminator from the splitter itself.
    text.push_back('#');
    text.push_back('!');
    // The extra slot stays null unless the splitter stores one pointer too many.
    std::vector<char*> argv(static_cast<size_t>(max_args) + 1, nullptr);
    int n = sys::split_command_line(text.data(), static_cast<int>(line.size()), rule, argv.data(),
                                    max_args);
    // Non-fatal checks are needed here: gtest's ASSERT macros work only in functions that return
    // void.
    EXPECT_EQ(text.back(), '!') << "wrote past length + 1 bytes";
    EXPECT_EQ(argv[static_cast<size_t>(max_args)], nullptr) << "stored past max_args";
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) {
        // Arguments must point into the buffer itself. The upper bound admits index line.size(),
        // where an empty argument would consist of its terminator alone.
        EXPECT_GE(argv[static_cast<size_t>(i)], text.data());
        EXPECT_LT(argv[static_cast<size_t>(i)], text.data() + line.size() + 1);
        args.push_back(argv[static_cast<size_t>(i)]);
    }
    return args;
}

TEST(CommandLine, SplitsUnderEachRule) {
    for (const auto& c : cases) {
        // Checks inside split report the helper's own lines, so the trace is what ties a failure
        // to its row.
        SCOPED_TRACE(c.title);
        EXPECT_EQ(split(c.line, sys::join_quoted), c.os2);
        EXPECT_EQ(split(c.line, sys::split_at_quote), c.dos);
        EXPECT_EQ(split(c.line, sys::count_backslashes), c.win);
    }
}

TEST(CommandLine, CountsBackslashesUnderTheWindowsRule) {
    for (const auto& c : windows_cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(split(c.line, sys::count_backslashes), c.args);
    }
}

// The program name at the head of a Windows command line: up to the first
// blank or tab outside quotes, no backslash rule; then the arguments.
struct program_name_case {
    const char* title;
    std::string line;
    std::string name;
    std::vector<std::string> args;
};

// Backslashes have no effect on quotes in the name: C:\bbs\"a b" x gives C:\bbs\a b, because the
// quote still opens quoted text and protects the blank.
const program_name_case program_name_cases[] = {
    {"name_and_argument", "zorek.exe /mlocal", "zorek.exe", v{"/mlocal"}},
    {"leading_blank_gives_empty_name", " /mlocal", "", v{"/mlocal"}},
    {"leading_tab_gives_empty_name", "\t/mlocal /x", "", v{"/mlocal", "/x"}},
    {"quoted_name_with_a_blank", "\"C:\\Program Files\\zorek.exe\" /m",
     "C:\\Program Files\\zorek.exe", v{"/m"}},
    {"backslash_before_quote_is_ordinary", "C:\\bbs\\\"a b\" x", "C:\\bbs\\a b", v{"x"}},
    {"name_alone", "zorek", "zorek", v{}},
    {"empty_line", "", "", v{}},
};

TEST(CommandLine, TakesTheWindowsProgramName) {
    for (const auto& c : program_name_cases) {
        SCOPED_TRACE(c.title);
        std::vector<char> text(c.line.begin(), c.line.end());
        text.push_back('!');
        const int rest = sys::split_program_name(text.data(), static_cast<int>(c.line.size()));
        EXPECT_EQ(std::string(text.data()), c.name);
        // Fatal, since substr throws when the index exceeds the length; an index equal to it gives
        // an empty rest and no arguments.
        ASSERT_LE(rest, static_cast<int>(c.line.size()));
        EXPECT_EQ(split(c.line.substr(static_cast<size_t>(rest)), sys::count_backslashes), c.args);
    }
}

TEST(CommandLine, StoresAtMostMaxArgs) {
    // Surplus words are dropped and the returned count stays within the limit, as split reads that
    // many pointers. The parentheses keep the macro from taking the comma in the braces as its
    // own.
    EXPECT_EQ(split("a b c d", sys::join_quoted, 2), (v{"a", "b"}));
    EXPECT_EQ(split("a b", sys::split_at_quote, 0), v{});
}

// The DOS command tail as it comes: at most 126 bytes, ended by CR, which
// the start-up leaves out of the length.
TEST(CommandLine, FullCommandTail) {
    std::string tail;
    while (tail.size() + 4 <= 126) tail += " /xy";
    // The loop stops at 31 words of 4 bytes, 124 in all, so two z bytes fill the tail to 126 and
    // lengthen the last word to /xyzz.
    tail += std::string(126 - tail.size(), 'z');
    // The default limit of 16 would cut off the 31 words expected here.
    std::vector<std::string> args = split(tail, sys::split_at_quote, 64);
    ASSERT_EQ(args.size(), 31u);
    EXPECT_EQ(args.front(), "/xy");
    EXPECT_EQ(args.back(), "/xyzz");
}

}  // namespace
