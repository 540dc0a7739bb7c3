#include "cases.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "batch.h"

namespace harness {

void PrintTo(const test_case& c, std::ostream* os) { *os << c.title; }

namespace {

// Whether a run of the case is looked at in its stand-in's trace.
bool traced(const test_case& c) {
    for (const expected* e : {&c.want, c.with_mandatory_locks ? &*c.with_mandatory_locks : nullptr,
                              c.again ? &*c.again : nullptr})
        if (e && (!e->calls.empty() || e->section)) return true;
    return false;
}

// A file's key ("a/b", "../NAME") as a DOS disk can hold it: each part a
// DOS name, the whole, under the job's folder C:\Jnnn\W, within the 64
// characters of a DOS path.
bool dos_path(const std::string& key) {
    std::string rest = key;
    size_t length = 8 + 2;
    if (rest.rfind("../", 0) == 0) rest = rest.substr(3), length = 8;
    for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        if (!dos_name(rest.substr(at, end - at))) return false;
        at = end + 1;
    }
    return length + rest.size() <= 64;
}

}  // namespace

bool dos_name(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (const std::string& part : {base, ext})
        for (char c : part)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string("!#$%&'()-@^_`{}~").find(c) != std::string::npos))
                return false;
    return true;
}

uint64_t needs_of(const test_case& c) {
    uint64_t needs = c.needs;
    size_t line = 0;
    for (const std::string& a : c.args) {
        if (a.empty() || a.find_first_of(" \t\"") != std::string::npos) needs |= any_arguments;
        line += 1 + a.size();
    }
    // A DOS command tail holds 126 bytes.
    if (line > 126) needs |= long_lines;
    for (stream_as s : {c.how.in, c.how.out, c.how.err})
        if (s != stream_as::usual) needs |= stream_control;
    if (!c.how.env.empty()) needs |= environment;
    if (!c.how.prefix.empty()) needs |= command_prefix;
    if (c.how.file_size_limit >= 0) needs |= size_limit;
    for (const auto& f : c.before)
        if (!dos_path(f.first)) needs |= any_file_names;
    if (c.user_file != file_as::usual || c.tag_file != file_as::usual) needs |= file_kinds;
    if (c.lock) {
        needs |= locks_held;
        if (c.lock->shared) needs |= shared_locks;
        switch (c.lock->by) {
        case holder::another_process:
            if (c.lock->length == 0) needs |= locks_to_the_end;
            break;
        case holder::windows_process:
            needs |= windows_holder;
            break;
        case holder::os2_program:
            needs |= os2_holder | os2_sharing;
            break;
        case holder::other_machine:
            needs |= file_servers;
            break;
        }
    }
    if (c.dos.tail || c.dos.cmdline || c.dos.break_before || !c.dos.program.empty() || c.dos.dots ||
        c.dos.write_protected || c.dos.typed || c.dos.calls)
        needs |= dos_tail;
    if (c.dos.write_protected) needs |= write_protected_disk;
    if (c.dos.typed) needs |= typed_lines;
    if (!c.faults.empty() || c.sweep || traced(c)) needs |= standin;
    if (c.inject) needs |= posix_calls | command_prefix;
    if (!c.servers.empty()) needs |= file_servers;
    return needs;
}

std::vector<std::string> calls_shown(const std::vector<call>& trace) {
    std::vector<std::string> v;
    for (const call& c : trace) {
        const size_t drive = c.note.find("drive:");
        if (c.kind == "query" && drive != std::string::npos)
            v.push_back(c.note.substr(drive, 7));
        else if (c.kind == "write" && c.on_console())
            v.push_back("console");
        else if (c.kind == "open" || c.kind == "read" || c.kind == "write" || c.kind == "lock" ||
                 c.kind == "flush" || c.kind == "close")
            v.push_back(c.kind);
        else if (c.kind.empty())
            v.push_back(c.name);  // a call of no kind the tests know: shown by its name
    }
    return v;
}

expected tagged_now(const std::string& area, const files& after) {
    return {0, banner + area + " now tagged.\n", "", after};
}

expected refused(const std::string& error) { return {2, banner, error + "\n", {}}; }

const expected& expected_of(const program& p, const test_case& c) {
    // Used for the first run; the second is held against c.again as it stands.
    if (c.with_mandatory_locks && p.has(mandatory_locks)) return *c.with_mandatory_locks;
    return c.want;
}

namespace {

// Every regular file under dir, by its path from there.
files files_under(const std::string& dir) {
    files f;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            f[e.path().lexically_relative(dir).generic_string()] = slurp(e.path().string());
    return f;
}

// To be called after the case's files are in place. mkfifo() and mkdir() fail on an existing name,
// so such a case must not list the file in before.
void make_as(const scratch_dir& dir, const std::string& name, file_as as) {
    if (as == file_as::fifo) {
        ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0);
    } else if (as == file_as::directory) {
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0700), 0);
    }
}

// The lock holder's command: this binary again (empty), LOCKHOLD.EXE under
// Wine where zorek.exe is built, or HOLD.EXE, which lies beside ZOREK.EXE,
// under os2_host with its open mode.
std::vector<std::string> holder_command(const held_lock& lock) {
    if (lock.by == holder::another_process) return {};
    if (lock.by == holder::windows_process) return windows_lock_holder();
    std::vector<std::string> os2 = program_named("os2_lx").command;
    char mode[16];
    snprintf(mode, sizeof mode, "%x", static_cast<unsigned>(lock.os2_open_mode));
    os2.back() = std::filesystem::path(os2.back()).replace_filename("HOLD.EXE").string();
    os2.push_back(mode);
    return os2;
}

// The case's faults as the program's stand-in names its calls: a call's
// kind before "=" or "#" becomes the program's name for it.
std::string faults_of(const program& p, const std::string& faults) {
    std::string named;
    size_t at = 0;
    while (at < faults.size()) {
        size_t end = faults.find(',', at);
        if (end == std::string::npos) end = faults.size();
        const std::string fault = faults.substr(at, end - at);
        const size_t kind_end = fault.find_first_of("#=");
        const std::string kind = fault.substr(0, kind_end);
        const bool number = kind.find_first_not_of("0123456789") == std::string::npos;
        named += (named.empty() ? "" : ",") + (number ? kind : call_name(p, kind)) +
                 fault.substr(kind_end == std::string::npos ? fault.size() : kind_end);
        at = end + 1;
    }
    return named;
}

// strace, injecting the case's error: at the call's number among those of
// its name in a traced run of the case without it (0 where there is no
// such call, which fails the case).
std::vector<std::string> injecting(const program& p, const test_case& c) {
    test_case plain = c;
    plain.inject.reset();
    const strace_run traced = strace_of(p, plain);
    if (traced.lines.empty()) return {};
    const std::vector<std::string>& lines = traced.lines;
    const std::string& tag_fd = traced.tag_fd;
    std::string part = c.inject->part;
    if (const size_t fd = part.find("%d"); fd != std::string::npos) part.replace(fd, 2, tag_fd);
    int n = 0, at = 0;
    bool tag_file_open = false;
    for (const std::string& line : lines) {
        if (line.find("MTAG.BBS\"") != std::string::npos) tag_file_open = true;
        if (line.rfind(c.inject->call + "(", 0) != 0) continue;
        ++n;
        if (tag_file_open && !tag_fd.empty() && line.find(part) != std::string::npos) {
            at = n;
            break;
        }
    }
    if (at == 0) {
        ADD_FAILURE() << "no call " << c.inject->call << " like " << part << " in the trace";
        return {};
    }
    return {find_on_path("strace"), "-o", "/dev/null", "-e",
            "inject=" + c.inject->call + ":error=" + c.inject->error +
                ":when=" + std::to_string(at) + ".." + std::to_string(at + c.inject->calls - 1)};
}

finished finish_run(const program& p, const scratch_dir& dir, const test_case& c) {
    launch how = c.how;
    if (c.inject) how.prefix = injecting(p, c);
    side_file both, trace;
    if (c.merged) how.out_path = how.err_path = both.path;
    if (!c.faults.empty()) how.env.push_back("ZOREK_STANDIN_FAULTS=" + faults_of(p, c.faults));
    if (traced(c)) how.env.push_back("ZOREK_STANDIN_TRACE=" + trace.path);
    finished f;
    f.o = run(p, dir.path(), c.args, how);
    if (c.merged) f.o.out = slurp(both.path);
    if (traced(c)) f.calls = read_trace(trace.path);
    f.after = files_under(dir.path());
    f.names_after = dir.names();
    return f;
}

// A case as a process of this machine: a fresh folder with the case's
// files, the run, and the folder afterwards.
std::vector<finished> run_as_process(const program& p, const test_case& c) {
    scratch_dir dir;
    for (const auto& f : c.before) {
        // A parent folder of its own is a DOS host's (dos_batch.h).
        if (f.first.rfind("../", 0) == 0) {
            ADD_FAILURE() << f.first << ": no parent folder for a process";
            return {};
        }
        const size_t slash = f.first.rfind('/');
        if (slash != std::string::npos)
            std::filesystem::create_directories(dir.file(f.first.substr(0, slash)));
    }
    dir.put(c.before);
    make_as(dir, "LASTUSER.BBS", c.user_file);
    make_as(dir, "MTAG.BBS", c.tag_file);
    std::vector<finished> runs;
    std::optional<lock_holder> other;
    if (c.lock) {
        std::optional<lock_holder> posix;
        if (c.lock->opened_under_a_posix_lock) posix.emplace(dir.file(c.lock->file), 0, 0);
        other.emplace(dir.file(c.lock->file), c.lock->offset, c.lock->length,
                      holder_command(*c.lock), c.lock->shared);
    }
    const std::vector<std::string> names = dir.names();
    runs.push_back(finish_run(p, dir, c));
    if (c.lock && c.lock->released_before_again) other.reset();
    if (c.again) runs.push_back(finish_run(p, dir, c));
    for (finished& f : runs) f.names_before = names;
    return runs;
}

}  // namespace

strace_run strace_of(const program& p, const test_case& c) {
    strace_run t;
    const std::string strace = find_on_path("strace");
    if (strace.empty()) {
        ADD_FAILURE() << "strace not found on PATH";
        return t;
    }
    scratch_dir dir;
    dir.put(c.before);
    side_file out;
    launch how = c.how;
    how.prefix = {strace, "-o", out.path};
    t.status = run(p, dir.path(), c.args, how).status;
    std::istringstream in(slurp(out.path));
    for (std::string line; std::getline(in, line);) {
        if (line.find("MTAG.BBS\"") != std::string::npos)
            t.tag_fd = line.substr(line.rfind(' ') + 1);
        t.lines.push_back(line);
    }
    return t;
}

namespace {
server_runner on_servers = nullptr;
}

void register_server_runner(server_runner r) { on_servers = r; }

std::vector<finished> run_case(const program& p, const std::string& table, const test_case& c) {
    if (!c.servers.empty()) {
        if (on_servers == nullptr) {
            ADD_FAILURE() << "no runner of cases on file servers in this test binary";
            return {};
        }
        return on_servers(p, c);
    }
    if (p.batch) return batch_runs(p, table, c);
    return run_as_process(p, c);
}

namespace {

// The count a read's or a write's trace line notes, or -1.
long count_of(const call& c) {
    const size_t at = c.note.find("count:");
    return at == std::string::npos ? -1 : std::stol(c.note.substr(at + 6));
}

// The section that holds off termination, in a stand-in's trace: it opens
// (OS/2: DosEnterMustComplete; DOS: BREAK turned off) before the lock and
// closes (DosExitMustComplete; BREAK put back) after the record's last
// call, and holds the record's calls and nothing else: no console call, at
// which DOS with BREAK OFF would still act on a break.  The record's calls
// are those on the tag file's handle (the one the lock names) from the
// file's open on (the user file's, closed before, may have had the same
// handle), but for the read of the record length, which comes before.  On
// DOS, BREAK is got, turned off and put back as it was before.
void check_section(const program& p, const test_case& c, const std::vector<call>& calls) {
    ASSERT_FALSE(calls.empty()) << "no trace";
    std::string tag_handle;
    size_t tag_open = 0;
    for (size_t i = 0; i < calls.size() && tag_handle.empty(); ++i) {
        if (calls[i].kind == "open") tag_open = i;
        if (calls[i].kind == "lock") tag_handle = calls[i].handle;
    }
    size_t opens = 0, closes = 0;
    int openings = 0, closings = 0;
    std::vector<std::string> break_states;
    for (size_t i = 0; i < calls.size(); ++i) {
        const call& k = calls[i];
        if (k.kind == "defer") opens = i, ++openings;
        if (k.kind == "allow") closes = i, ++closings;
        if (k.kind == "break") {
            break_states.push_back(k.note.substr(k.note.find("break:")));
            // The second turns BREAK off, the third puts it back.
            if (break_states.size() == 2) opens = i, ++openings;
            if (break_states.size() == 3) closes = i, ++closings;
        }
    }
    ASSERT_EQ(openings, 1);
    ASSERT_EQ(closings, 1);
    ASSERT_LT(opens, closes);
    if (p.has(dos_calls)) {
        bool off_before = false;
        for (const std::string& e : c.how.env) off_before |= e == "ZOREK_STANDIN_DOS_BREAK_OFF=1";
        const std::string before = off_before ? "break:off" : "break:on";
        EXPECT_EQ(break_states, (std::vector<std::string>{before, "break:off", before}));
    }
    int record_calls = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const call& k = calls[i];
        const bool on_record = !tag_handle.empty() && i > tag_open && k.handle == tag_handle &&
                               (k.kind == "lock" || k.kind == "seek" || k.kind == "flush" ||
                                k.kind == "write" || (k.kind == "read" && count_of(k) != 2));
        if (i > opens && i < closes) {
            EXPECT_TRUE(on_record) << "call " << k.n << " " << k.name << " on handle " << k.handle
                                   << " inside the section";
            ++record_calls;
        } else {
            EXPECT_FALSE(on_record) << "call " << k.n << " " << k.name << " outside the section";
        }
    }
    EXPECT_GT(record_calls, 0) << "the lock at least";
    EXPECT_EQ(calls.back().kind, "exit");
}

}  // namespace

void check(const program& p, const test_case& c, const expected& want, const finished& f) {
    if (!f.problem.empty()) ADD_FAILURE() << p.name << ": " << f.problem;
    EXPECT_EQ(f.o.status, want.status);
    if (c.how.out == stream_as::usual) {
        EXPECT_EQ(f.o.out, lines(p, want.out));
    }
    if (c.how.err == stream_as::usual && !c.merged) {
        EXPECT_EQ(f.o.err, want.err_of_the_standin ? want.err : lines(p, want.err));
    }
    if (!want.calls.empty()) {
        EXPECT_EQ(calls_shown(f.calls), want.calls) << "the calls of the run";
    }
    if (want.section) check_section(p, c, f.calls);
    // Every fault the case names meets a call, which the trace shows.
    if (!c.faults.empty() && traced(c)) {
        bool faulted = false;
        for (const call& k : f.calls)
            faulted |= k.note.find("error:") != std::string::npos ||
                       k.note.find("short:") != std::string::npos;
        EXPECT_TRUE(faulted) << "the faults met no call";
    }
    // Every file the case made, as it was or as the run changed it, and no
    // other.
    files expected_files;
    for (const auto& file : c.before) {
        auto changed = want.after.find(file.first);
        expected_files[file.first] = changed == want.after.end() ? file.second : changed->second;
    }
    // The program's calls, which a DOS host notes where the case asks, are
    // a file the run's folders get.
    if (c.dos.calls) {
        auto calls = want.after.find(dos_calls_file);
        if (calls == want.after.end())
            ADD_FAILURE() << "the case asks for the calls, and names no " << dos_calls_file;
        else
            expected_files[dos_calls_file] = calls->second;
    }
    for (const auto& file : expected_files) {
        auto got = f.after.find(file.first);
        if (got == f.after.end()) {
            ADD_FAILURE() << file.first << " is gone";
        } else if (c.dos.calls && file.first == dos_calls_file) {
            EXPECT_EQ(got->second, file.second) << "the calls on the tag file";
        } else {
            EXPECT_TRUE(got->second == file.second) << file.first << " is not as expected";
        }
    }
    for (const auto& file : f.after)
        EXPECT_TRUE(expected_files.count(file.first)) << file.first << " appeared";
    EXPECT_EQ(f.names_after, f.names_before) << "a file appeared or went";
    if (c.dos.break_before) {
        EXPECT_EQ(f.break_after, *c.dos.break_before ? "BREAK is on\r\n" : "BREAK is off\r\n");
    }
}

void run_and_check(const program& p, const std::string& table, const test_case& c) {
    if (c.sweep) {
        sweep_and_check(p, table, c);
        return;
    }
    const std::vector<finished> runs = run_case(p, table, c);
    // A runner that found its host missing when it came to run has said so.
    if (testing::Test::IsSkipped()) return;
    ASSERT_EQ(runs.size(), c.again ? 2u : 1u) << "the runner gave no result for every run";
    {
        SCOPED_TRACE("the first run");
        check(p, c, expected_of(p, c), runs[0]);
    }
    if (c.again) {
        SCOPED_TRACE("the second run");
        check(p, c, *c.again, runs[1]);
    }
}

// --- Tables -------------------------------------------------------------------

namespace {

std::vector<table>& table_list() {
    static std::vector<table> all;
    return all;
}

// One case of a table on one program.
class case_test : public testing::Test {
  public:
    case_test(const program& p, const table& t, const test_case& c) : p_(p), t_(t), c_(c) {}
    void TestBody() override { run_and_check(p_, t_.name, c_); }

  private:
    const program& p_;
    const table& t_;
    const test_case& c_;
};

}  // namespace

void register_table(const table& t) {
    table_list().push_back(t);
    std::sort(table_list().begin(), table_list().end(),
              [](const table& a, const table& b) { return a.name < b.name; });
}

const std::vector<table>& tables() { return table_list(); }

bool runs(const program& p, const test_case& c) {
    const uint64_t needs = needs_of(c);
    return (p.traits & needs) == needs;
}

void register_tables() {
    for (const table& t : tables())
        for (const program& p : programs()) {
            if (!p.missing.empty()) continue;
            for (const test_case& c : t.cases()) {
                if (!runs(p, c)) continue;
                const std::string suite = t.name + "/" + t.suite;
                const std::string name = "Run/" + p.name + "_" + c.title;
                testing::RegisterTest(
                    suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                    [&p, &t, &c]() -> testing::Test* { return new case_test(p, t, c); });
            }
        }
}

}  // namespace harness
