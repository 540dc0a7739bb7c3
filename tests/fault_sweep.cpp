// The fault sweep of a case (test_case::sweep): every call its run makes,
// made to fail in turn, on a stand-in.
//
// The run is made once with a trace of its calls, and must end as the case
// says.  What each call is comes from what the trace says of it, not from
// where it stands: an open's path, the file a handle belongs to (from its
// open to its close), a read's or write's count, a lock or an unlock, what
// the tag file's next call is after a seek.  A call the sweep cannot place
// fails the case: a new call in the run must be given its place here.
// Then the run is made once for each call with that call failing, and, for
// reads and writes, once for each of a few counts with that call coming up
// short (faults as in tests/standin/faults.h).  Every faulted run is a case
// of its own, checked by check(): the status and the message its failure
// calls for, no new file, and the tag file with its old bytes or exactly
// the new record; "now tagged" comes only with the new record in the file.
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "cases.h"

namespace harness {
namespace {

const int access_denied = 5;     // the same number on OS/2 and DOS
const int lock_violation = 33;   // another process holds the range
const int invalid_function = 1;  // DOS without file sharing: no locking at all

// What a call does in the run.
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
    not_failing,  // the exit and the section's calls, which cannot fail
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
                                  "exit or section",
                                  "unknown call"};
    return names[r];
}

std::string note_after(const call& c, const std::string& label) {
    const size_t at = c.note.find(label);
    return at == std::string::npos ? "" : c.note.substr(at + label.size());
}

// The switch's value in the arguments (the last one wins), or the default.
std::string value_of(const std::vector<std::string>& args, char letter, const std::string& dflt) {
    std::string v = dflt;
    for (const std::string& a : args)
        if (a.size() >= 2 && (a[1] | 0x20) == letter) v = a.substr(2);
    return v;
}

// The role of every call of the trace, from what the trace says of it.
std::vector<role_t> roles_of(const std::vector<call>& calls, const std::string& user_file,
                             const std::string& tag_file) {
    std::vector<role_t> roles(calls.size(), unknown);
    std::map<std::string, std::string> file_of;  // handle -> "user" or "tag", while open
    std::string opened;  // the file an open just asked for, until its handle shows
    for (size_t i = 0; i < calls.size(); ++i) {
        const call& c = calls[i];
        role_t& r = roles[i];
        if (c.kind == "exit" || c.kind == "defer" || c.kind == "allow" || c.kind == "break") {
            r = not_failing;
            continue;
        }
        if (c.kind == "open") {
            const std::string path = note_after(c, "path:");
            opened = path == user_file ? "user" : path == tag_file ? "tag" : "";
            r = opened == "user" ? user_open : opened == "tag" ? tag_open : unknown;
            continue;
        }
        if (c.on_console()) {
            if (c.kind == "query" && c.handle == "1") r = console_query;
            if (c.kind == "write") r = c.handle == "1" ? stdout_write : stderr_write;
            continue;
        }
        // A handle first met after an open is the file that open asked for.
        if (!file_of.count(c.handle) && !opened.empty()) {
            file_of[c.handle] = opened;
            opened.clear();
        }
        const std::string file = file_of.count(c.handle) ? file_of[c.handle] : "";
        const std::string count = note_after(c, "count:");
        if (file == "user") {
            if (c.kind == "query") r = user_check;
            if (c.kind == "read" && count == "240") r = user_read;
            if (c.kind == "close") r = user_close;
        } else if (file == "tag") {
            if (c.kind == "query") r = tag_check;
            if (c.kind == "read" && count == "2") r = length_read;
            if (c.kind == "read" && count == "386") r = record_read;
            if (c.kind == "lock")
                r = c.note.find("unlock") == std::string::npos ? record_lock : record_unlock;
            if (c.kind == "write" && count == "386") r = record_write;
            if (c.kind == "flush") r = record_flush;
            if (c.kind == "close") r = tag_close;
            if (c.kind == "seek") {
                // What the seek is for: the tag file's next call.
                for (size_t k = i + 1; k < calls.size(); ++k) {
                    if (calls[k].handle != c.handle) continue;
                    if (calls[k].kind == "read") r = record_seek;
                    if (calls[k].kind == "write") r = write_seek;
                    break;
                }
            }
        }
        if (c.kind == "close") file_of.erase(c.handle);
    }
    return roles;
}

std::string last_line(const std::string& text) {
    if (text.empty()) return "";
    size_t end = text.size() - 1;
    while (end > 0 && (text[end] == '\n' || text[end] == '\r')) --end;
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

}  // namespace

void sweep_and_check(const program& p, const std::string& table, const test_case& c) {
    // The run without faults, traced, as the case says it ends.
    test_case plain = c;
    plain.sweep = false;
    side_file trace;
    plain.how.env.push_back("ZOREK_STANDIN_TRACE=" + trace.path);
    const std::vector<finished> first = run_case(p, table, plain);
    ASSERT_EQ(first.size(), 1u);
    {
        SCOPED_TRACE("the run without faults");
        check(p, plain, c.want, first[0]);
    }
    const std::vector<call> calls = read_trace(trace.path);
    ASSERT_FALSE(calls.empty());

    const std::string old_tags = c.before.at("MTAG.BBS");
    const auto tagged_file = c.want.after.find("MTAG.BBS");
    const bool tags_now = c.want.status == 0 && tagged_file != c.want.after.end();
    const std::string user_file = value_of(c.args, 'l', "LASTUSER.BBS");
    const std::string tag_file = value_of(c.args, 't', "MTAG.BBS");
    std::string area = value_of(c.args, 'm', "");
    for (char& ch : area) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const std::vector<role_t> roles = roles_of(calls, user_file, tag_file);

    int faults = 0;
    std::map<role_t, std::map<std::string, int>> outcomes;
    for (size_t i = 0; i < calls.size(); ++i) {
        const role_t role = roles[i];
        const call& at = calls[i];
        if (role == not_failing) continue;
        if (role == unknown) {
            ADD_FAILURE() << "call " << at.n << " " << at.name << " (" << at.note
                          << "): a call the sweep cannot place";
            continue;
        }
        std::vector<int> errors = {access_denied};
        if (role == record_lock) errors = {lock_violation, invalid_function, access_denied};
        // A failing disk or server, and a system that cannot flush at all.
        if (role == record_flush) errors = {access_denied, invalid_function};
        // A read or write into a range another process has locked.
        if (role == user_read || role == length_read || role == record_read || role == record_write)
            errors = {access_denied, lock_violation};
        std::vector<int> counts;
        if (role == user_read) counts = {0, 1, 120, 239};
        if (role == length_read) counts = {0, 1};
        if (role == record_read) counts = {0, 1, 193, 385};
        if (role == record_write) counts = {0, 1, 100, 193, 385};
        if (role == stdout_write || role == stderr_write) counts = {0, 1, 10};
        std::vector<std::pair<std::string, int>> effects;  // the effect, the count cut to or -1
        for (int code : errors) effects.push_back({"error:" + std::to_string(code), -1});
        for (int k : counts) effects.push_back({"short:" + std::to_string(k), k});

        for (const auto& [effect, shortened_to] : effects) {
            SCOPED_TRACE(std::string(role_name(role)) + " (call " + std::to_string(at.n) + " " +
                         at.name + ") " + effect);
            const bool cannot = effect == "error:" + std::to_string(invalid_function);
            expected want = c.want;
            switch (role) {
            case user_open:
            case user_check:
                want = refused("Unable to open " + user_file);
                break;
            case user_read:
                want = refused("Unable to read " + user_file);
                break;
            case tag_open:
            case tag_check:
                want = refused("Unable to open " + tag_file);
                break;
            case length_read:
            case record_seek:
                want = refused("Unable to read " + tag_file);
                break;
            case record_lock:
                // No locking at all: the run goes on as without the fault.
                if (!cannot) want = refused("Unable to lock " + tag_file);
                break;
            case record_read:
                // Only a short count means the record is not there.
                if (shortened_to < 0)
                    want = refused("Unable to read " + tag_file);
                else
                    want = {
                        1,
                        banner + caller + " is not in " + tag_file + "\n" + area + " not tagged.\n",
                        "",
                        {}};
                break;
            case tag_close:
                // After the write, a failed close is a failed write; the
                // record is in the file all the same.
                if (tags_now) {
                    want = refused("Unable to write " + tag_file);
                    want.after = c.want.after;
                }
                break;
            case write_seek:
            case record_write:
                want = refused("Unable to write " + tag_file);
                break;
            case record_flush:
                // The record put back as it was; a system that cannot flush
                // has nothing more to do.
                if (!cannot) want = refused("Unable to write " + tag_file);
                break;
            case stdout_write:
                want.out = shortened_to < 0 ? "" : c.want.out.substr(0, size_t(shortened_to));
                break;
            case stderr_write:
                want.err = shortened_to < 0 ? "" : c.want.err.substr(0, size_t(shortened_to));
                break;
            default:  // the console query, the user file's close and the unlock: not examined
                break;
            }

            // The faulted run as a case, checked as every case is.
            test_case faulted = c;
            faulted.sweep = false;
            faulted.faults = std::to_string(at.n) + "=" + effect;
            faulted.want = want;
            const std::vector<finished> runs = run_case(p, table, faulted);
            ASSERT_EQ(runs.size(), 1u);
            check(p, faulted, want, runs[0]);
            const finished& f = runs[0];
            const std::string tags = f.after.count("MTAG.BBS") ? f.after.at("MTAG.BBS") : "";
            ++faults;
            const bool console = role == stdout_write || role == stderr_write;
            const std::string last = last_line(f.o.err.empty() ? f.o.out : f.o.err);
            ++outcomes[role]["status " + std::to_string(f.o.status) +
                             (console ? ", console text cut" : " \"" + last + "\"")];
            // Whatever the fault, the file holds its old bytes or the new
            // record, and a run that says "now tagged" has written it.
            EXPECT_TRUE(tags == old_tags || (tags_now && tags == tagged_file->second));
            if (f.o.out.find(" now tagged.") != std::string::npos) {
                EXPECT_EQ(f.o.status, 0);
                EXPECT_TRUE(tags_now && tags == tagged_file->second);
            }
        }
    }
    std::string summary = "fault sweep, " + p.name + " " + c.title + ": " + std::to_string(faults) +
                          " faults, by the call that failed:";
    for (const auto& r : outcomes) {
        summary += std::string("\n  ") + role_name(r.first) + ":";
        for (const auto& o : r.second)
            summary += " " + std::to_string(o.second) + " x " + o.first + ";";
    }
    printf("%s\n", summary.c_str());
    EXPECT_GT(faults, 0);
}

}  // namespace harness
