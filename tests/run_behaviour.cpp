// The behaviour table against every program under test that can express its
// rows: the streams, the exit status and every file checked whole
// afterwards.  Every program under test must run some case of the tables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "behaviour_table.h"
#include "cases.h"

namespace {

ZOREK_TABLE(Table, Behaviour, behaviour::table);

// Rows again with standard error into standard output's file: redirected,
// standard output is gathered in 512-byte blocks and written when one is
// full and at the end, standard error at once, so every error line of these
// comes before the output lines printed ahead of it.
std::vector<harness::test_case> make_merged_cases() {
    std::vector<harness::test_case> v;
    for (const char* title : {"unknown_switch_goes_on", "value_in_next_argument",
                              "missing_user_file", "many_already_tagged"})
        for (const harness::test_case& row : behaviour::table())
            if (row.title == title) {
                harness::test_case c = row;
                c.merged = true;
                c.want.out = row.want.err + row.want.out;
                c.want.err = "";
                v.push_back(c);
            }
    return v;
}

const std::vector<harness::test_case>& merged_cases() {
    static const std::vector<harness::test_case> all = make_merged_cases();
    return all;
}

ZOREK_TABLE(Streams, Merged, merged_cases);

// A program under test whose traits no case asks for would otherwise drop
// out of every table unseen.  The count of each is printed.
TEST(Tables, EveryProgramRunsSome) {
    for (const harness::program& p : harness::programs()) {
        std::map<std::string, int> counts;
        int all = 0;
        for (const harness::table& t : harness::tables())
            for (const harness::test_case& c : t.cases())
                if (harness::runs(p, c)) ++counts[t.name], ++all;
        std::string line = p.name + ":";
        for (const auto& n : counts) line += " " + n.first + " " + std::to_string(n.second) + ";";
        printf("cases, %s\n", line.c_str());
        EXPECT_GT(all, 0) << p.name << " runs no case";
    }
}

}  // namespace
