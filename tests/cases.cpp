#include "cases.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "batch.h"

namespace harness {

void PrintTo(const test_case& c, std::ostream* os) { *os << c.title; }

namespace {

// A name DOS keeps as it is: 8.3, capitals, and only the characters a
// short name may hold.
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
        }
    }
    if (c.dos.tail || c.dos.cmdline || c.dos.break_before || !c.dos.program.empty() || c.dos.dots ||
        c.dos.write_protected || c.dos.typed || c.dos.calls)
        needs |= dos_tail;
    if (c.dos.write_protected) needs |= write_protected_disk;
    if (c.dos.typed) needs |= typed_lines;
    return needs;
}

expected tagged_now(const std::string& area, const files& after) {
    return {0, banner + area + " now tagged.\n", "", after};
}

expected refused(const std::string& error) { return {2, banner, error + "\n", {}}; }

const expected& expected_of(const program& p, const test_case& c) {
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

finished finish_run(const program& p, const scratch_dir& dir, const test_case& c) {
    launch how = c.how;
    side_file both;
    if (c.merged) how.out_path = how.err_path = both.path;
    finished f;
    f.o = run(p, dir.path(), c.args, how);
    if (c.merged) f.o.out = slurp(both.path);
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
    if (c.again) runs.push_back(finish_run(p, dir, c));
    for (finished& f : runs) f.names_before = names;
    return runs;
}

}  // namespace

std::vector<finished> run_case(const program& p, const std::string& table, const test_case& c) {
    if (p.batch) return batch_runs(p, table, c);
    return run_as_process(p, c);
}

void check(const program& p, const test_case& c, const expected& want, const finished& f) {
    if (!f.problem.empty()) ADD_FAILURE() << p.name << ": " << f.problem;
    EXPECT_EQ(f.o.status, want.status);
    if (c.how.out == stream_as::usual) {
        EXPECT_EQ(f.o.out, lines(p, want.out));
    }
    if (c.how.err == stream_as::usual && !c.merged) {
        EXPECT_EQ(f.o.err, lines(p, want.err));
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
    const std::vector<finished> runs = run_case(p, table, c);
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
                    suite.c_str(), name.c_str(), nullptr, c.title.c_str(), __FILE__, __LINE__,
                    [&p, &t, &c]() -> testing::Test* { return new case_test(p, t, c); });
            }
        }
}

}  // namespace harness
