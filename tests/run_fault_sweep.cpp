// The fault sweep: every call a run makes, made to fail in turn.
//
// For each build on a stand-in of its system (OS/2, DOS) and each of a few
// runs, the run is made once with a trace of its calls; then once for each
// call with that call failing, and, for reads and writes, once for each of
// a few counts with that call coming up short (faults as in
// platform/standin/faults.h).  Every faulted run must end with the status
// and the message that its failure calls for, leave no new file behind, and
// leave the tag file with either its old bytes or exactly the new record;
// "now tagged" comes only with the new record in the file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "harness.h"

using harness::program;

namespace {

using harness::banner;
using harness::caller;
using harness::E;

const int access_denied = 5;     // the same number on OS/2 and DOS
const int lock_violation = 33;   // another process holds the range
const int invalid_function = 1;  // DOS without file sharing: no locking at all

// What a call does in the run, from its name and its place among the calls.
enum role_t {
    console_query,
    user_open,
    user_check,
    user_read,
    user_close,
    tag_open,
    tag_check,
    length_read,
    record_lock,
    record_seek,
    record_read,
    write_seek,
    record_write,
    record_flush,
    record_unlock,
    tag_close,
    stdout_write,
    stderr_write,
    process_exit,
    section,
    unknown,
};

const char* role_name(role_t r) {
    static const char* names[] = {"console query",
                                  "user file open",
                                  "user file's type",
                                  "user record read",
                                  "user file close",
                                  "tag file open",
                                  "tag file's type",
                                  "record length read",
                                  "lock",
                                  "seek to the record",
                                  "tag record read",
                                  "seek before the write",
                                  "tag record write",
                                  "flush before the unlock",
                                  "unlock",
                                  "tag file close",
                                  "standard output write",
                                  "standard error write",
                                  "exit",
                                  "section's BREAK or must-complete call",
                                  "unknown call"};
    return names[r];
}

struct call {
    harness::call traced;
    role_t role;
};

role_t role_of(const std::string& kind, int k, const std::string& handle) {
    if (kind == "query") return handle == "1" ? console_query : k == 1 ? user_check : tag_check;
    if (kind == "open") return k == 1 ? user_open : tag_open;
    if (kind == "read") return k == 1 ? user_read : k == 2 ? length_read : record_read;
    if (kind == "close") return k == 1 ? user_close : tag_close;
    if (kind == "lock") return k == 1 ? record_lock : record_unlock;
    if (kind == "seek") return k == 1 ? record_seek : write_seek;
    if (kind == "flush") return record_flush;
    if (kind == "write")
        return handle == "1" ? stdout_write : handle == "2" ? stderr_write : record_write;
    if (kind == "exit") return process_exit;
    if (kind == "defer" || kind == "allow" || kind == "break") return section;
    return unknown;
}

std::vector<call> read_trace(const std::string& path) {
    std::vector<call> calls;
    std::map<std::string, int> of_kind;
    for (const harness::call& c : harness::read_trace(path)) {
        // Ordinals by kind, not by name: the console writes and the record
        // write share a name, and so do open and close on DOS and OS/2 alike.
        // The console's query and the files' are told apart by the handle.
        int k = c.kind == "write" || (c.kind == "query" && c.handle == "1") ? 0 : ++of_kind[c.kind];
        calls.push_back({c, role_of(c.kind, k, c.handle)});
    }
    return calls;
}

// A run to sweep.
struct scenario {
    const char* title;
    std::vector<std::string> args;
    uint16_t lastread_ptr;
    std::string record_name;
    std::string areas;
};

const std::vector<scenario> scenarios = {
    {"tags", {"/mlocal"}, 1, caller, E("NETMAIL") + E("FILES")},
    {"already_tagged", {"/mfiles"}, 1, caller, E("NETMAIL") + E("FILES")},
    {"not_in_file", {"/mlocal"}, 7, caller, E("NETMAIL")},
    {"another_name", {"/mlocal"}, 1, "Pat Chen", E("NETMAIL")},
    {"no_tag_file", {"/mlocal", "/tNONE.BBS"}, 1, caller, E("NETMAIL")},
};

struct expected {
    int status;
    std::string out, err;  // '\n' line ends
    std::string tags;      // the tag file afterwards
};

// Text as the program wrote it, with '\n' for each of its line ends.
std::string unlines(const program& p, std::string text) {
    for (size_t at = 0; (at = text.find(p.newline, at)) != std::string::npos; ++at)
        text.replace(at, p.newline.size(), "\n");
    return text;
}

// One fault and what it must lead to.
struct fault {
    call at;
    std::string effect;  // "error:5", "short:1", ...
    int shortened_to;    // for short faults; -1 for errors
};

struct tally {
    int faults = 0;
    // By the call's role, then by the outcome: status and last line.
    std::map<role_t, std::map<std::string, int>> outcomes;
};

std::string last_line(const std::string& text) {
    if (text.empty()) return "";
    size_t end = text.size() - 1;
    while (end > 0 && (text[end] == '\n' || text[end] == '\r')) --end;
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

void sweep(const program& p, const scenario& s, tally& t) {
    SCOPED_TRACE(p.name + " " + s.title);
    const std::string old_tags = harness::three_users(s.areas, 386, s.record_name);
    const std::string user = harness::user_record(caller, s.lastread_ptr);
    auto fresh = [&](harness::scratch_dir& dir) {
        dir.put("LASTUSER.BBS", user);
        dir.put("MTAG.BBS", old_tags);
    };

    // The run without faults, traced.
    harness::scratch_dir trace_dir;
    expected clean;
    std::vector<call> calls;
    {
        harness::scratch_dir dir;
        fresh(dir);
        harness::outcome o =
            harness::run(p, dir.path(), s.args, {"ZOREK_STANDIN_TRACE=" + trace_dir.file("trace")});
        clean = {o.status, unlines(p, o.out), unlines(p, o.err), dir.get("MTAG.BBS").value_or("")};
        calls = read_trace(trace_dir.file("trace"));
    }
    ASSERT_FALSE(calls.empty());
    const bool tags_now = clean.status == 0 && clean.tags != old_tags;

    auto area_of = [&]() {
        std::string a = s.args[0].substr(2);
        for (char& c : a) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return a;
    };
    const std::string area = area_of();
    const std::string tag_file = s.args.size() > 1 ? s.args[1].substr(2) : "MTAG.BBS";
    auto refused = [&](const std::string& message) {
        return expected{2, banner, message, old_tags};
    };

    std::vector<fault> faults;
    for (const call& c : calls) {
        // Neither the exit nor entering or leaving the section can fail: the
        // stand-ins ignore faults there, as the systems have no failure of
        // these calls (DOS's function 33h sets no carry).
        if (c.role == process_exit || c.role == section) continue;
        // A read is named by its name and its place among the reads, the
        // other calls by their place in the run: both ways of choosing a
        // call are in use.
        std::string at = c.traced.kind == "read"
                             ? c.traced.name + "#" + std::to_string(c.traced.of_name) + "="
                             : std::to_string(c.traced.n) + "=";
        std::vector<int> errors = {access_denied};
        if (c.role == record_lock) errors = {lock_violation, invalid_function, access_denied};
        // A failing disk or server, and a system that cannot flush at all.
        if (c.role == record_flush) errors = {access_denied, invalid_function};
        // A read or write into a range another process has locked.
        if (c.role == user_read || c.role == length_read || c.role == record_read ||
            c.role == record_write)
            errors = {access_denied, lock_violation};
        for (int code : errors) faults.push_back({c, at + "error:" + std::to_string(code), -1});
        std::vector<int> counts;
        if (c.role == user_read) counts = {0, 1, 120, 239};
        if (c.role == length_read) counts = {0, 1};
        if (c.role == record_read) counts = {0, 1, 193, 385};
        if (c.role == record_write) counts = {0, 1, 100, 193, 385};
        if (c.role == stdout_write || c.role == stderr_write) counts = {0, 1, 10};
        for (int k : counts) faults.push_back({c, at + "short:" + std::to_string(k), k});
    }

    for (const fault& f : faults) {
        SCOPED_TRACE(std::string(role_name(f.at.role)) + " (call " + std::to_string(f.at.traced.n) +
                     " " + f.at.traced.name + ") " + f.effect);
        const bool is_error = f.shortened_to < 0;
        expected want = clean;
        switch (f.at.role) {
        case user_open:
        case user_check:
            want = refused("Unable to open LASTUSER.BBS\n");
            break;
        case user_read:
            want = refused("Unable to read LASTUSER.BBS\n");
            break;
        case tag_open:
        case tag_check:
            want = refused("Unable to open " + tag_file + "\n");
            break;
        case length_read:
        case record_seek:
            want = refused("Unable to read " + tag_file + "\n");
            break;
        case record_lock:
            if (f.effect.find("error:" + std::to_string(invalid_function)) == std::string::npos)
                want = refused("Unable to lock " + tag_file + "\n");
            break;  // no locking at all: the run goes on as without the fault
        case record_read:
            // Only a short count means the record is not there.
            if (is_error)
                want = refused("Unable to read " + tag_file + "\n");
            else
                want = {1,
                        banner + caller + " is not in " + tag_file + "\n" + area + " not tagged.\n",
                        "", old_tags};
            break;
        case tag_close:
            // After the write, a failed close is a failed write; the record
            // is in the file all the same.
            if (tags_now) want = {2, banner, "Unable to write " + tag_file + "\n", clean.tags};
            break;
        case write_seek:
        case record_write:
            want = refused("Unable to write " + tag_file + "\n");
            break;
        case record_flush:
            // The record put back as it was; a system that cannot flush
            // has nothing more to do.
            if (f.effect.find("error:" + std::to_string(invalid_function)) == std::string::npos)
                want = refused("Unable to write " + tag_file + "\n");
            break;
        case stdout_write:
            want.out = is_error ? "" : clean.out.substr(0, static_cast<size_t>(f.shortened_to));
            break;
        case stderr_write:
            want.err = is_error ? "" : clean.err.substr(0, static_cast<size_t>(f.shortened_to));
            break;
        case unknown:
            ADD_FAILURE() << "a call the sweep does not know";
            break;
        default:  // the console query, closes and the unlock: not examined
            break;
        }

        // The faulted run as a case, checked as every case is.
        harness::test_case c;
        c.title = s.title;
        c.args = s.args;
        c.before = {{"LASTUSER.BBS", user}, {"MTAG.BBS", old_tags}};
        c.want = {want.status, want.out, want.err, {{"MTAG.BBS", want.tags}}};
        c.how.env = {"ZOREK_STANDIN_FAULTS=" + f.effect};
        const harness::finished run = harness::run_case(p, "FaultSweep", c).front();
        harness::check(p, c, c.want, run);
        const harness::outcome& o = run.o;
        const std::string tags = run.after.count("MTAG.BBS") ? run.after.at("MTAG.BBS") : "";
        ++t.faults;
        const bool console = f.at.role == stdout_write || f.at.role == stderr_write;
        std::string last = last_line(o.err.empty() ? o.out : o.err);
        ++t.outcomes[f.at.role]["status " + std::to_string(o.status) +
                                (console ? ", console text cut" : " \"" + last + "\"")];

        // Whatever the fault, the file holds its old bytes or the new record,
        // and a run that says "now tagged" has written it.
        EXPECT_TRUE(tags == old_tags || (tags_now && tags == clean.tags));
        if (o.out.find(" now tagged.") != std::string::npos) {
            EXPECT_EQ(o.status, 0);
            EXPECT_TRUE(tags_now && tags == clean.tags);
        }
    }
}

// The scenarios of every program on a stand-in of its system, each a test.
struct sweep_run {
    program p;
    const scenario* s;
};
void PrintTo(const sweep_run& r, std::ostream* os) { *os << r.p.name << " " << r.s->title; }

std::vector<sweep_run> sweeps() {
    std::vector<sweep_run> v;
    for (const program& p : harness::programs_with(harness::standin))
        for (const scenario& s : scenarios) v.push_back({p, &s});
    return v;
}

class Sweep : public testing::TestWithParam<sweep_run> {};

TEST_P(Sweep, EveryCallFailsInTurn) {
    const program& p = GetParam().p;
    const scenario& s = *GetParam().s;
    tally t;
    sweep(p, s, t);
    std::ostringstream summary;
    summary << "fault sweep, " << p.name << " " << s.title << ": " << t.faults
            << " faults, by the call that failed:";
    for (const auto& r : t.outcomes) {
        summary << "\n  " << role_name(r.first) << ":";
        for (const auto& o : r.second) summary << " " << o.second << " x " << o.first << ";";
    }
    printf("%s\n", summary.str().c_str());
    EXPECT_GT(t.faults, 0);
}

INSTANTIATE_TEST_SUITE_P(FaultSweep, Sweep, testing::ValuesIn(sweeps()),
                         [](const testing::TestParamInfo<sweep_run>& info) {
                             return info.param.p.name + "_" + info.param.s->title;
                         });

}  // namespace
