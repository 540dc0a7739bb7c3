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

// What the run does: tags, cannot lock the record, or cannot even read the
// tag file or the user file.
enum class result {
    tagged,
    lock_refused,
    read_refused,
    user_read_refused,
    tag_open_refused,
    user_open_refused
};

struct lock_case {
    const char* title;
    holder by;
    uint16_t caller;         // the caller's record
    const char* file;        // the file of which another process holds
    int64_t offset, length;  // this range
    result with_mandatory_locks, with_advisory_locks;
    bool shared = false;  // a shared lock (a POSIX read lock), not an exclusive one
};

// Record 1 is bytes 386 to 771.  The first two bytes of the file are the
// record length, which every run reads before it takes its lock: on OS/2,
// DOS and Windows a range another has locked cannot even be read, so there
// the run ends at the record length; where locks are advisory (POSIX) the
// run reads on and takes a lock of its own.  (Wine, under which zorek.exe
// runs here, does not refuse such a read, so that refusal cannot be seen for
// the Windows build at all.)
const lock_case lock_cases[] = {
    {"whole_record", holder::another_process, 1, "MTAG.BBS", 386, 386, result::lock_refused,
     result::lock_refused},
    {"last_byte_of_record", holder::another_process, 1, "MTAG.BBS", 771, 1, result::lock_refused,
     result::lock_refused},
    {"first_byte_of_record", holder::another_process, 1, "MTAG.BBS", 386, 1, result::lock_refused,
     result::lock_refused},
    {"across_three_records", holder::another_process, 1, "MTAG.BBS", 300, 600, result::lock_refused,
     result::lock_refused},
    // Strictly inside the record: neither end of the run's range is held.
    {"inside_record", holder::another_process, 1, "MTAG.BBS", 500, 10, result::lock_refused,
     result::lock_refused},
    // Length 0: up to any size.
    {"to_the_end_and_beyond", holder::another_process, 1, "MTAG.BBS", 700, 0, result::lock_refused,
     result::lock_refused},
    {"record_before", holder::another_process, 1, "MTAG.BBS", 2, 384, result::tagged,
     result::tagged},
    {"record_after", holder::another_process, 1, "MTAG.BBS", 772, 386, result::tagged,
     result::tagged},
    {"record_length_bytes", holder::another_process, 1, "MTAG.BBS", 0, 2, result::read_refused,
     result::tagged},
    {"record_0_of_another_caller", holder::another_process, 1, "MTAG.BBS", 0, 386,
     result::read_refused, result::tagged},
    {"record_0_of_caller_0", holder::another_process, 0, "MTAG.BBS", 0, 386, result::read_refused,
     result::lock_refused},
    // The caller's user record: where locks are mandatory it cannot be read.
    {"user_record_held", holder::another_process, 1, "LASTUSER.BBS", 0, 240,
     result::user_read_refused, result::tagged},
    // A shared lock, which only a POSIX program takes of these, keeps out
    // another's exclusive lock and writes, not reads: the sharing modes of
    // an open have nothing to do with it either.
    {"user_file_read_locked_whole", holder::another_process, 1, "LASTUSER.BBS", 0, 0,
     result::tagged, result::tagged, true},
    {"tag_file_read_locked_whole", holder::another_process, 1, "MTAG.BBS", 0, 0,
     result::lock_refused, result::lock_refused, true},
    {"record_length_bytes_read_locked", holder::another_process, 1, "MTAG.BBS", 0, 2,
     result::tagged, result::tagged, true},
    {"windows_holds_whole_record", holder::windows_process, 1, "MTAG.BBS", 386, 386,
     result::lock_refused, result::lock_refused},
    {"windows_holds_last_byte_of_record", holder::windows_process, 1, "MTAG.BBS", 771, 1,
     result::lock_refused, result::lock_refused},
    {"windows_holds_inside_record", holder::windows_process, 1, "MTAG.BBS", 500, 10,
     result::lock_refused, result::lock_refused},
    {"windows_holds_record_after", holder::windows_process, 1, "MTAG.BBS", 772, 386, result::tagged,
     result::tagged},
};

// What the run ends with, on the files made for the case.
harness::expected ending(result r, const std::string& after) {
    const std::string banner = harness::banner;
    switch (r) {
    case result::lock_refused:
        return {2, banner, "Unable to lock MTAG.BBS\n", {}};
    case result::read_refused:
        return {2, banner, "Unable to read MTAG.BBS\n", {}};
    case result::user_read_refused:
        return {2, banner, "Unable to read LASTUSER.BBS\n", {}};
    case result::tag_open_refused:
        return {2, banner, "Unable to open MTAG.BBS\n", {}};
    case result::user_open_refused:
        return {2, banner, "Unable to open LASTUSER.BBS\n", {}};
    case result::tagged:
        break;
    }
    return {0, banner + "LOCAL now tagged.\n", "", {{"MTAG.BBS", after}}};
}

std::vector<harness::test_case> make_cases() {
    std::vector<harness::test_case> v;
    for (const lock_case& k : lock_cases) {
        const char* names[] = {"Kim Archer", harness::caller.c_str(), "Pat Chen"};
        std::vector<std::pair<std::string, std::string>> users;
        for (const char* name : names) users.push_back({name, E("FILES")});
        const std::string before = harness::tag_file(users);
        users[k.caller].second += E("LOCAL");
        const std::string after = harness::tag_file(users);
        harness::test_case c;
        c.title = k.title;
        c.args = {"/mlocal"};
        c.before = harness::bbs(before, k.caller, names[k.caller]);
        // The run locks the caller's 386 bytes.
        const int64_t record = 386 * static_cast<int64_t>(k.caller);
        c.lock = harness::held_lock{k.file, k.offset, k.length, k.by};
        c.lock->shared = k.shared;
        // Strictly inside the run's range, neither end shared: only a lock
        // manager that looks at every byte keeps the run out.
        if (k.file == std::string("MTAG.BBS") && k.length > 0 && k.offset > record &&
            k.offset + k.length < record + 386)
            c.needs |= harness::inner_ranges;
        c.want = ending(k.with_advisory_locks, after);
        c.with_mandatory_locks = ending(k.with_mandatory_locks, after);
        v.push_back(c);
    }
    return v;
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
struct sharing_case {
    const char* title;
    const char* file;
    uint32_t open_mode;      // the other program's: access in bits 0-2, sharing in 4-6
    int64_t offset, length;  // its lock; length 0 for none
    result r;
    // A POSIX program held the whole file under an exclusive lock while the
    // other opened it, and has let go: no lock has a say in sharing.
    bool opened_under_a_posix_lock = false;
};

const sharing_case sharing_cases[] = {
    {"deny_none_read_write", "MTAG.BBS", 0x42, 0, 0, result::tagged},
    {"deny_none_write_only", "MTAG.BBS", 0x41, 0, 0, result::tagged},
    {"deny_write_read_write", "MTAG.BBS", 0x22, 0, 0, result::tag_open_refused},
    {"deny_read_read_only", "MTAG.BBS", 0x30, 0, 0, result::tag_open_refused},
    {"deny_read_write_user_file", "LASTUSER.BBS", 0x10, 0, 0, result::user_open_refused},
    // zorek only reads the user file: another may write it as long as
    // neither denies the other's access.
    {"deny_write_read_write_user_file", "LASTUSER.BBS", 0x22, 0, 0, result::tagged},
    {"deny_write_read_only_user_file", "LASTUSER.BBS", 0x20, 0, 0, result::tagged},
    {"deny_none_holds_the_record", "MTAG.BBS", 0x42, 386, 386, result::lock_refused},
    {"deny_none_holds_the_record_length", "MTAG.BBS", 0x42, 0, 2, result::read_refused},
    {"deny_read_write_opened_under_a_posix_lock", "MTAG.BBS", 0x12, 0, 0, result::tag_open_refused,
     true},
};

std::vector<harness::test_case> make_sharing_cases() {
    std::vector<harness::test_case> v;
    const std::string before = harness::three_users(E("FILES"));
    const std::string after = harness::three_users(E("FILES") + E("LOCAL"));
    for (const sharing_case& k : sharing_cases) {
        harness::test_case c;
        c.title = k.title;
        c.args = {"/mlocal"};
        c.before = harness::bbs(before);
        harness::held_lock lock{k.file, k.offset, k.length, holder::os2_program};
        lock.os2_open_mode = k.open_mode;
        lock.opened_under_a_posix_lock = k.opened_under_a_posix_lock;
        c.lock = lock;
        c.want = ending(k.r, after);
        v.push_back(c);
    }
    return v;
}

const std::vector<harness::test_case>& sharing() {
    static const std::vector<harness::test_case> all = make_sharing_cases();
    return all;
}

// On a build without os2_host (another machine's) the rows are there all the
// same, and skip saying why.
ZOREK_TABLE(Sharing, HeldOpenByAnOs2Program, sharing);

}  // namespace
