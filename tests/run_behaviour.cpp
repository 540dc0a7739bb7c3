// The behaviour table against every build of the tool that can express its
// rows: the streams, the exit status and every file checked whole afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "behaviour_table.h"
#include "harness.h"

using harness::program;

namespace {

std::vector<std::tuple<program, behaviour::row>> runs() {
    std::vector<std::tuple<program, behaviour::row>> v;
    for (const program& p : harness::programs())
        for (const behaviour::row& r : behaviour::table())
            if ((p.traits & r.needs) == r.needs) v.emplace_back(p, r);
    return v;
}

class Behaviour : public testing::TestWithParam<std::tuple<program, behaviour::row>> {};

TEST_P(Behaviour, Run) {
    const program& p = std::get<0>(GetParam());
    const behaviour::row& k = std::get<1>(GetParam());
    harness::scratch_dir dir;
    std::vector<std::string> before;
    for (const auto& f : k.files) {
        dir.put(f.first, f.second);
        before.push_back(f.first);
    }
    std::sort(before.begin(), before.end());

    harness::outcome o = harness::run(p, dir.path(), k.args);

    EXPECT_EQ(o.out, harness::lines(p, harness::banner + k.out));
    EXPECT_EQ(o.err, harness::lines(p, k.err));
    EXPECT_EQ(o.status, k.status);
    EXPECT_EQ(dir.names(), before) << "a file was created or removed";
    for (const auto& f : k.files) {
        auto changed = k.after.find(f.first);
        const std::string& expected = changed == k.after.end() ? f.second : changed->second;
        EXPECT_TRUE(dir.get(f.first) == expected) << f.first << " is not as expected";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Behaviour, testing::ValuesIn(runs()), [](const auto& info) {
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).title;
});

// Every program registered gets rows of the table; the count of each is
// printed.  (A program whose traits no row asked for would otherwise drop
// out of the table unseen.)
TEST(BehaviourRows, EveryProgramRunsSome) {
    const std::vector<std::tuple<program, behaviour::row>> all = runs();
    harness::each_program(0, [&](const program& p) {
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const auto& run) {
            return std::get<0>(run).name == p.name;
        }));
    });
}

// A second run with the same area finds it and writes nothing.
TEST(Rerun, SecondRunFindsTheArea) {
    harness::each_program(0, [](const program& p) {
        harness::scratch_dir dir;
        dir.put(harness::bbs(harness::three_users(harness::E("NETMAIL"))));
        harness::outcome first = harness::run(p, dir.path(), {"/msysop"});
        EXPECT_EQ(first.out, harness::lines(p, harness::banner + "SYSOP now tagged.\n"));
        const auto tagged = dir.get("MTAG.BBS");
        harness::outcome second = harness::run(p, dir.path(), {"/msysop"});
        EXPECT_EQ(second.out, harness::lines(p, harness::banner + "SYSOP already tagged.\n"));
        EXPECT_EQ(second.status, 0);
        EXPECT_TRUE(dir.get("MTAG.BBS") == tagged);
        return 1;
    });
}

}  // namespace
