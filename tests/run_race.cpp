// Races: many runs at once on one tag file, against every build.
//
// In each round a crowd of processes is started behind a gate and let go
// together: some tag different areas in the same record, the others one area
// each in records of their own.  A run that gets the record's lock must tag
// its area; one that does not must say "Unable to lock MTAG.BBS" with status
// 2 and write nothing.  Afterwards every record's list must hold exactly the
// entries of the runs that said "now tagged", each once: an entry that went
// missing is a lost update, one that is there without its "now tagged" is a
// false report.
//
// The crowds are each build alone, the native build with each other one,
// and every build at once.  The tests run a few rounds.  The long form:
//   ZOREK_RACE_ROUNDS=1000 build/default/tests/zorek_behaviour --gtest_filter='*Race.*'
// prints the same figures for as many rounds as asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using harness::banner;
const int same_record_runs = 8;  // different areas, one record
const int own_record_runs = 8;   // one area each, records of their own
const std::string before =
    "\x01"
    "NETMAIL";

int rounds() {
    const char* v = getenv("ZOREK_RACE_ROUNDS");
    int n = v ? atoi(v) : 0;
    return n > 0 ? n : 4;
}

// A process started now that waits at the gate before it becomes the program.
harness::running start_at_gate(const harness::program& p, const std::string& dir,
                               const std::vector<std::string>& args, int gate[2]) {
    harness::launch how;
    how.gate_read = gate[0];
    how.gate_write = gate[1];
    return harness::start(p, dir, args, how);
}

struct tally {
    long runs = 0, tagged = 0, refused = 0;
    long lost = 0, false_reports = 0, wrong_outcomes = 0, damaged_records = 0;
};

struct runner {
    int record;        // the caller's record index
    std::string user;  // its user file
    std::string area;
    const harness::program* p;  // the build that runs
    harness::running process;
};

// One round with a crowd of the given builds, taken in turn for the runs
// on the shared record and in turn for those on records of their own.
void race_round(const std::vector<harness::program>& builds, tally& t) {
    const std::string name = builds.size() == 1 ? builds[0].name : "mixed";
    harness::scratch_dir dir;
    // Record 0 stays out of the race: its first two bytes are the record
    // length, which every run reads before it takes its lock, and on OS/2
    // and DOS a locked range cannot be read by anyone else.
    std::vector<std::pair<std::string, std::string>> users = {{"Sysop", ""}, {"Lee Baker", before}};
    for (int k = 0; k < own_record_runs; ++k)
        users.push_back({"User " + std::to_string(k), before});
    const std::string tags = harness::tag_file(users);
    dir.put("MTAG.BBS", tags);
    dir.put("U1.BBS", harness::user_record("Lee Baker", 1));
    for (int k = 0; k < own_record_runs; ++k)
        dir.put("U" + std::to_string(k + 2) + ".BBS",
                harness::user_record("User " + std::to_string(k), static_cast<uint16_t>(k + 2)));

    std::vector<runner> crowd;
    auto build = [&builds](int k) { return &builds[static_cast<size_t>(k) % builds.size()]; };
    for (int k = 0; k < same_record_runs; ++k)
        crowd.push_back({1, "U1.BBS", "AREA" + std::to_string(k), build(k), {}});
    for (int k = 0; k < own_record_runs; ++k)
        crowd.push_back({k + 2,
                         "U" + std::to_string(k + 2) + ".BBS",
                         "OWN" + std::to_string(k),
                         build(k + 1),
                         {}});
    // Interleaved, so that the two kinds start mixed.
    std::vector<runner> order;
    for (size_t k = 0; k < crowd.size() / 2; ++k) {
        order.push_back(crowd[k]);
        order.push_back(crowd[k + crowd.size() / 2]);
    }

    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    for (auto& r : order) {
        r.process = start_at_gate(*r.p, dir.path(), {"/l" + r.user, "/m" + r.area}, gate);
        ASSERT_GT(r.process.child.pid, 0);
    }
    close(gate[0]);
    close(gate[1]);  // and they are off

    std::map<int, std::vector<std::string>> told;  // record: areas reported tagged
    for (auto& r : order) {
        harness::outcome o = harness::finish(r.process);
        const harness::program& p = *r.p;
        ++t.runs;
        if (o.status == 0 && o.out == harness::lines(p, banner + r.area + " now tagged.\n") &&
            o.err.empty()) {
            ++t.tagged;
            told[r.record].push_back(r.area);
        } else if (o.status == 2 && o.out == harness::lines(p, banner) &&
                   o.err == harness::lines(p, "Unable to lock MTAG.BBS\n")) {
            ++t.refused;
            // Only a run that shares its record with others can be refused.
            if (r.record != 1) ++t.wrong_outcomes;
        } else {
            ++t.wrong_outcomes;
            ADD_FAILURE() << p.name << " /m" << r.area << ": status " << o.status << ", out \""
                          << o.out << "\", err \"" << o.err << "\"";
        }
    }

    const std::string after = dir.get("MTAG.BBS").value_or("");
    if (after.size() != tags.size()) {
        ++t.damaged_records;
        ADD_FAILURE() << name << ": the tag file changed its size";
        return;
    }
    for (size_t rec = 0; rec < users.size(); ++rec) {
        harness::crowd_count c;
        harness::count_crowd(tags.substr(rec * 386, 386), after.substr(rec * 386, 386),
                             told[static_cast<int>(rec)], c);
        t.lost += c.lost;
        t.false_reports += c.false_reports;
        t.damaged_records += c.damaged;
    }
}

void race(const std::vector<harness::program>& builds, const std::string& name) {
    const int n = rounds();
    tally t;
    for (int r = 0; r < n && !testing::Test::HasFatalFailure(); ++r) race_round(builds, t);
    printf(
        "race, %s: %d rounds of %d runs: %ld tagged, %ld refused (\"Unable to lock\"), "
        "%ld lost entries, %ld false \"now tagged\", %ld other outcomes, "
        "%ld damaged records\n",
        name.c_str(), n, same_record_runs + own_record_runs, t.tagged, t.refused, t.lost,
        t.false_reports, t.wrong_outcomes, t.damaged_records);
    fflush(stdout);
    EXPECT_EQ(t.runs, static_cast<long>(n) * (same_record_runs + own_record_runs));
    EXPECT_EQ(t.tagged + t.refused, t.runs);
    EXPECT_EQ(t.lost, 0);
    EXPECT_EQ(t.false_reports, 0);
    EXPECT_EQ(t.wrong_outcomes, 0);
    EXPECT_EQ(t.damaged_records, 0);
}

// A crowd: the builds that take their turns in it.
struct crowd {
    std::string name;
    std::vector<harness::program> builds;
};
void PrintTo(const crowd& c, std::ostream* os) { *os << c.name; }

// Each build alone; each other build with the native zorek, half and half,
// so that each system's region locks (the loader's, Wine's LockFileEx, the
// stand-ins') and the Linux ones are seen to keep each other off; and every
// build at once, each taking its turn.
std::vector<crowd> crowds() {
    std::vector<crowd> v;
    const std::vector<harness::program> all = harness::processes();
    for (const auto& p : all) v.push_back({p.name, {p}});
    for (const auto& p : all)
        if (p.name != "native")
            v.push_back({p.name + "_with_native", {harness::program_named("native"), p}});
    if (all.size() > 2) v.push_back({"every_build", all});
    return v;
}

class Race : public testing::TestWithParam<crowd> {};

TEST_P(Race, ManyRunsAtOnceOnOneTagFile) {
    // A crowd of one build, or of one with the native zorek, skips where
    // that build cannot run here; every build at once is every build that
    // can, and says which it left out.
    std::vector<harness::program> builds;
    for (const harness::program& p : GetParam().builds) {
        if (p.missing.empty()) {
            builds.push_back(p);
        } else if (GetParam().name != "every_build") {
            GTEST_SKIP() << p.missing;
        } else {
            printf("every_build without %s: %s\n", p.name.c_str(), p.missing.c_str());
        }
    }
    race(builds, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Crowd, Race, testing::ValuesIn(crowds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
