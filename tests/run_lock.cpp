// Region locks held by another process, against every program under test
// that can have one held: a process of its own system (this test binary
// started again; on DOS, the launcher that starts the program) and, where
// zorek.exe is built, a Windows process under Wine (LOCKHOLD.EXE, which
// takes its lock with LockFileEx as zorek.exe does); and the BBS files held
// open by another OS/2 program in the sharing modes OS/2 keeps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cases.h"
#include "harness.h"

using harness::E;
using harness::holder;

namespace {

// How a row's run ends: it tags LOCAL (""), or refuses with this error.
const char* const tagged = "";
const char* const lock_refused = "Unable to lock MTAG.BBS";
const char* const read_refused = "Unable to read MTAG.BBS";
const char* const user_read_refused = "Unable to read LASTUSER.BBS";
const char* const tag_open_refused = "Unable to open MTAG.BBS";
const char* const user_open_refused = "Unable to open LASTUSER.BBS";

// The three users' files, the caller at record caller, each with FILES in
// its list: before the run, and after LOCAL is tagged.
struct three_files {
    harness::files before;
    std::string after;
};
three_files with_caller_at(uint16_t caller) {
    const char* names[] = {"Kim Archer", harness::caller.c_str(), "Pat Chen"};
    std::vector<std::pair<std::string, std::string>> users;
    for (const char* name : names) users.push_back({name, E("FILES")});
    const std::string before = harness::tag_file(users);
    users[caller].second += E("LOCAL");
    return {harness::bbs(before, caller, names[caller]), harness::tag_file(users)};
}

harness::expected ending(const char* error, const std::string& after) {
    return *error ? harness::refused(error) : harness::tagged_now("LOCAL", {{"MTAG.BBS", after}});
}

// A row: another process (by) holds [offset, offset + length) of file
// while the caller of record caller tags LOCAL; how the run ends where
// locks are mandatory and where they are advisory.
harness::test_case held(const char* title, holder by, uint16_t caller, const char* file,
                        int64_t offset, int64_t length, const char* mandatory, const char* advisory,
                        bool shared = false) {
    const three_files f = with_caller_at(caller);
    harness::test_case c;
    c.title = title;
    c.args = {"/mlocal"};
    c.before = f.before;
    c.lock = harness::held_lock{file, offset, length, by};
    c.lock->shared = shared;
    // Strictly inside the run's range, neither end shared: only a lock
    // manager that looks at every byte keeps the run out.
    const int64_t record = 386 * static_cast<int64_t>(caller);
    if (file == std::string("MTAG.BBS") && length > 0 && offset > record &&
        offset + length < record + 386)
        c.needs |= harness::inner_ranges;
    c.want = ending(advisory, f.after);
    c.with_mandatory_locks = ending(mandatory, f.after);
    return c;
}

// Record 1 is bytes 386 to 771.  The first two bytes of the file are the
// record length, which every run reads before it takes its lock: on OS/2,
// DOS and Windows a range another has locked cannot even be read, so there
// the run ends at the record length; where locks are advisory (POSIX) the
// run reads on and takes a lock of its own.  (Wine, under which zorek.exe
// runs here, does not refuse such a read, so that refusal cannot be seen for
// the Windows build at all.)
std::vector<harness::test_case> make_cases() {
    const holder other = holder::another_process, windows = holder::windows_process;
    return {
        held("whole_record", other, 1, "MTAG.BBS", 386, 386, lock_refused, lock_refused),
        held("last_byte_of_record", other, 1, "MTAG.BBS", 771, 1, lock_refused, lock_refused),
        held("first_byte_of_record", other, 1, "MTAG.BBS", 386, 1, lock_refused, lock_refused),
        held("across_three_records", other, 1, "MTAG.BBS", 300, 600, lock_refused, lock_refused),
        // Strictly inside the record: neither end of the run's range is held.
        held("inside_record", other, 1, "MTAG.BBS", 500, 10, lock_refused, lock_refused),
        // Length 0: up to any size.
        held("to_the_end_and_beyond", other, 1, "MTAG.BBS", 700, 0, lock_refused, lock_refused),
        held("record_before", other, 1, "MTAG.BBS", 2, 384, tagged, tagged),
        held("record_after", other, 1, "MTAG.BBS", 772, 386, tagged, tagged),
        held("record_length_bytes", other, 1, "MTAG.BBS", 0, 2, read_refused, tagged),
        held("record_0_of_another_caller", other, 1, "MTAG.BBS", 0, 386, read_refused, tagged),
        held("record_0_of_caller_0", other, 0, "MTAG.BBS", 0, 386, read_refused, lock_refused),
        // The caller's user record: where locks are mandatory it cannot be
        // read.
        held("user_record_held", other, 1, "LASTUSER.BBS", 0, 240, user_read_refused, tagged),
        // A shared lock, which only a POSIX program takes of these, keeps out
        // another's exclusive lock and writes, not reads: the sharing modes
        // of an open have nothing to do with it either.
        held("user_file_read_locked_whole", other, 1, "LASTUSER.BBS", 0, 0, tagged, tagged, true),
        held("tag_file_read_locked_whole", other, 1, "MTAG.BBS", 0, 0, lock_refused, lock_refused,
             true),
        held("record_length_bytes_read_locked", other, 1, "MTAG.BBS", 0, 2, tagged, tagged, true),
        held("windows_holds_whole_record", windows, 1, "MTAG.BBS", 386, 386, lock_refused,
             lock_refused),
        held("windows_holds_last_byte_of_record", windows, 1, "MTAG.BBS", 771, 1, lock_refused,
             lock_refused),
        held("windows_holds_inside_record", windows, 1, "MTAG.BBS", 500, 10, lock_refused,
             lock_refused),
        held("windows_holds_record_after", windows, 1, "MTAG.BBS", 772, 386, tagged, tagged),
    };
}

const std::vector<harness::test_case>& cases() {
    static const std::vector<harness::test_case> all = make_cases();
    return all;
}

ZOREK_TABLE(Lock, HeldByAnotherProcess, cases);

// Another OS/2 program (HOLD.EXE under os2_host) holds a BBS file open in a
// sharing mode of its own, and perhaps a range of it locked, on the systems
// that keep OS/2's sharing: an open is refused when the other denies what it
// asks or has what it denies.  zorek opens both files deny-none, the user
// file for reading and the tag file for reading and writing.
// A row: another OS/2 program opens file in open_mode (access in bits 0-2,
// sharing in 4-6) and locks [offset, offset + length), none for length 0;
// opened_under_a_posix_lock, a POSIX program held the whole file under an
// exclusive lock while the other opened it, and has let go: no lock has a
// say in sharing.
harness::test_case held_open(const char* title, const char* file, uint32_t open_mode,
                             int64_t offset, int64_t length, const char* error,
                             bool opened_under_a_posix_lock = false) {
    harness::test_case c;
    c.title = title;
    c.args = {"/mlocal"};
    c.before = harness::bbs(harness::three_users(E("FILES")));
    harness::held_lock lock{file, offset, length, holder::os2_program};
    lock.os2_open_mode = open_mode;
    lock.opened_under_a_posix_lock = opened_under_a_posix_lock;
    c.lock = lock;
    c.want = ending(error, harness::three_users(E("FILES") + E("LOCAL")));
    return c;
}

std::vector<harness::test_case> make_sharing_cases() {
    return {
        held_open("deny_none_read_write", "MTAG.BBS", 0x42, 0, 0, tagged),
        held_open("deny_none_write_only", "MTAG.BBS", 0x41, 0, 0, tagged),
        held_open("deny_write_read_write", "MTAG.BBS", 0x22, 0, 0, tag_open_refused),
        held_open("deny_read_read_only", "MTAG.BBS", 0x30, 0, 0, tag_open_refused),
        held_open("deny_read_write_user_file", "LASTUSER.BBS", 0x10, 0, 0, user_open_refused),
        // zorek only reads the user file: another may write it as long as
        // neither denies the other's access.
        held_open("deny_write_read_write_user_file", "LASTUSER.BBS", 0x22, 0, 0, tagged),
        held_open("deny_write_read_only_user_file", "LASTUSER.BBS", 0x20, 0, 0, tagged),
        held_open("deny_none_holds_the_record", "MTAG.BBS", 0x42, 386, 386, lock_refused),
        held_open("deny_none_holds_the_record_length", "MTAG.BBS", 0x42, 0, 2, read_refused),
        held_open("deny_read_write_opened_under_a_posix_lock", "MTAG.BBS", 0x12, 0, 0,
                  tag_open_refused, true),
    };
}

const std::vector<harness::test_case>& sharing() {
    static const std::vector<harness::test_case> all = make_sharing_cases();
    return all;
}

// The rows need an OS/2 program as holder (os2_holder): where os2_host is
// missing, its bed's one test says why; another machine's build has none.
ZOREK_TABLE(Sharing, HeldOpenByAnOs2Program, sharing);

}  // namespace
