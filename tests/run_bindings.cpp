// The OS/2 and DOS bindings on their stand-ins, as rows of one table
// (Standin/Bindings): what the logic meets when the system refuses a lock,
// the calls a run makes and the section that holds off termination around
// the record's, how the console goes out, and a fault the stand-in cannot
// read.  The failed and short reads and writes are the fault sweep's
// (run_fault_sweep.cpp).  Faults and traces go through the stand-ins'
// variables, described in tests/standin/faults.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases.h"
#include "harness.h"

using harness::program;

namespace {

using harness::banner;
using harness::call;
using harness::caller;
using harness::E;
using harness::test_case;

const std::string tags_before = harness::three_users(E("NETMAIL") + E("FILES"));
const std::string tags_after = harness::three_users(E("NETMAIL") + E("FILES") + E("LOCAL"));
const harness::expected tagged = harness::tagged_now("LOCAL", {{"MTAG.BBS", tags_after}});

// A run of /mlocal (or args) on the usual files, with the faults given (by
// the calls' kinds) and the traits only some stand-ins have.
test_case bound(const char* title, const std::string& faults, const harness::expected& want,
                uint64_t needs = harness::standin, std::vector<std::string> args = {"/mlocal"}) {
    test_case c;
    c.title = title;
    c.args = std::move(args);
    c.before = harness::bbs(tags_before);
    c.faults = faults;
    c.want = want;
    c.needs = needs;
    return c;
}

// The same while another process holds the caller's record, bytes 386 to
// 771.
test_case with_record_held(test_case c) {
    c.lock = harness::held_lock{"MTAG.BBS", 386, 386};
    return c;
}

test_case with_env(test_case c, const std::string& variable) {
    c.how.env.push_back(variable);
    return c;
}

// What the section must show, besides the run's ending.
harness::expected in_section(harness::expected want) {
    want.section = true;
    return want;
}

std::vector<test_case> make_cases() {
    const harness::expected lock_refused = harness::refused("Unable to lock MTAG.BBS");
    const harness::expected read_refused = harness::refused("Unable to read MTAG.BBS");
    const harness::expected write_refused = harness::refused("Unable to write MTAG.BBS");
    const uint64_t os2 = harness::standin | harness::os2_calls;
    const uint64_t dos = harness::standin | harness::dos_calls;
    std::vector<test_case> v = {
        // The lock on the caller's record, as the system answers it.
        bound("lock_violation", "lock=error:33", lock_refused),
        bound("sharing_violation", "lock=error:32", lock_refused),
        bound("unforeseen_error_writes_nothing", "lock=error:5", lock_refused),
        bound("invalid_function_cannot_lock", "lock=error:1", tagged),
        // Unlocked, the tool still meets the other's lock on the bytes.
        with_record_held(
            bound("cannot_lock_and_another_holds_record", "lock=error:1", read_refused)),
        bound("not_supported_cannot_lock", "lock=error:50", tagged, os2),
        bound("network_not_supported_writes_nothing", "lock=error:50", lock_refused, dos),
        with_env(bound("no_file_sharing", "", tagged, dos), "ZOREK_STANDIN_DOS_NO_SHARING=1"),
        // Such a DOS has no locks at all, nor does it see the other's.
        with_record_held(with_env(bound("no_file_sharing_ignores_other_locks", "", tagged, dos),
                                  "ZOREK_STANDIN_DOS_NO_SHARING=1")),
    };

    // Each operation of the run is one request of the system, asked once;
    // the console's block goes out only when the run ends.
    {
        harness::expected want = tagged;
        want.calls = {"open",  "read",  "close",  // the user record
                      "open",  "read",            // the record length
                      "lock",  "read",            // the caller's record, locked
                      "write", "flush", "lock",  "close", "console"};  // written, flushed, unlocked
        v.push_back(bound("one_request_per_operation", "", want));
    }

    // The section that holds back termination, on every way a run goes once
    // it has the record's offset, the failures among them; on DOS with BREAK
    // on or off before it.
    const std::string not_in_file = caller + " is not in MTAG.BBS\nLOCAL not tagged.\n";
    const struct {
        const char* title;
        const char* faults;
        harness::expected want;
        std::vector<std::string> args;
    } sections[] = {
        {"section_tags", "", tagged, {"/mlocal"}},
        {"section_already_tagged",
         "",
         {0, banner + "FILES already tagged.\n", "", {}},
         {"/mfiles"}},
        {"section_record_held", "lock#1=error:33", lock_refused, {"/mlocal"}},
        {"section_no_locking", "lock#1=error:1", tagged, {"/mlocal"}},
        {"section_seek_to_record_fails", "seek#1=error:5", read_refused, {"/mlocal"}},
        {"section_record_read_fails", "read#3=error:5", read_refused, {"/mlocal"}},
        {"section_record_read_short",
         "read#3=short:100",
         {1, banner + not_in_file, "", {}},
         {"/mlocal"}},
        {"section_seek_before_write_fails", "seek#2=error:5", write_refused, {"/mlocal"}},
        {"section_write_fails", "write#1=error:5", write_refused, {"/mlocal"}},
        {"section_write_short", "write#1=short:100", write_refused, {"/mlocal"}},
        {"section_flush_fails", "flush#1=error:5", write_refused, {"/mlocal"}},
        {"section_unlock_fails", "lock#2=error:5", tagged, {"/mlocal"}},
    };
    for (const auto& k : sections) {
        v.push_back(bound(k.title, k.faults, in_section(k.want), harness::standin, k.args));
        v.push_back(with_env(bound((std::string(k.title) + "_break_off_before").c_str(), k.faults,
                                   in_section(k.want), dos, k.args),
                             "ZOREK_STANDIN_DOS_BREAK_OFF=1"));
    }

    // Redirected, standard output goes out in blocks of 512 bytes; on a
    // character device every line goes out at once, the banner first.
    {
        std::string list;
        while (list.size() + 2 <= 347) list += E("A");  // 173 hits
        std::string out = banner;
        for (size_t i = 0; i < list.size() / 2; ++i) out += "A already tagged.\n";
        const std::vector<std::string> run = {"open", "read", "close", "open", "read",
                                              "lock", "read", "lock",  "close"};
        harness::expected blocks = {0, out, "", {}};
        blocks.calls = run;
        // A block of 512 bytes holds fewer lines where each ends in CR LF:
        // a block for each 512 bytes of what the program writes.
        const size_t crlf = 1 + list.size() / 2;
        blocks.calls.insert(blocks.calls.end(), (out.size() + crlf + 511) / 512, "console");
        test_case in_blocks =
            bound("output_in_blocks_of_512", "", blocks, harness::standin, {"/ma"});
        in_blocks.before = harness::bbs(harness::three_users(list));
        v.push_back(in_blocks);

        harness::expected lines = {0, "", "", {}};
        lines.calls = {"console"};
        lines.calls.insert(lines.calls.end(), run.begin(), run.end());
        lines.calls.insert(lines.calls.end(), list.size() / 2, "console");
        test_case on_device =
            bound("output_to_a_device_line_by_line", "", lines, harness::standin, {"/ma"});
        on_device.before = in_blocks.before;
        on_device.how.out_path = "/dev/null";
        v.push_back(on_device);
    }

    // A fault the stand-in cannot read ends it at its first call, before the
    // banner, with its own words.
    for (const char* bad :
         {"DosRead", "3=", "0=error:5", "x#0=short:1", "2=error:", "2=fail:5", "2=error:5,"}) {
        harness::expected want = {
            125, "", "zorek stand-in: bad ZOREK_STANDIN_FAULTS: " + std::string(bad) + "\n", {}};
        want.err_of_the_standin = true;
        std::string title = "malformed_fault_";
        for (const char* at = bad; *at; ++at)
            title += (*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z') ||
                             (*at >= '0' && *at <= '9')
                         ? *at
                         : '_';
        v.push_back(
            with_env(bound(title.c_str(), "", want), std::string("ZOREK_STANDIN_FAULTS=") + bad));
    }
    return v;
}

const std::vector<test_case>& cases() {
    static const std::vector<test_case> all = make_cases();
    return all;
}

ZOREK_TABLE(Standin, Bindings, cases);

// --- The phantom drive of a PC with one floppy drive -------------------------

// The DOS binding asks for the drive map (440Eh) before it opens a path that
// names a drive, and opens none on the floppy's letter not in use; a DOS
// without the call (before 3.2: invalid function) gets the open as before,
// which on the stand-in's one-floppy PC is the diskette prompt, reported as
// the hang it is (tests/standin/faults.h).  The files of the paths' names
// are there in the folder, as the stand-in takes them.
test_case on_drive(const char* title, const std::string& user_path, bool before_3_2,
                   std::vector<std::string> calls, const harness::expected& ending) {
    test_case c;
    c.title = title;
    c.args = {"/mlocal", "/l" + user_path};
    c.before = {{"MTAG.BBS", tags_before}, {user_path, harness::user_record(caller, 1)}};
    c.needs = harness::standin | harness::one_floppy;
    if (before_3_2) c.how.env = {"ZOREK_STANDIN_DOS_BEFORE_3_2=1"};
    c.want = ending;
    c.want.calls = std::move(calls);
    return c;
}

std::vector<test_case> make_drive_cases() {
    const std::vector<std::string> run = {"open", "read",  "close", "open", "read",  "lock",
                                          "read", "write", "flush", "lock", "close", "console"};
    const auto asked = [&run](const char* drive) {
        std::vector<std::string> v = {std::string("drive:") + drive};
        v.insert(v.end(), run.begin(), run.end());
        return v;
    };
    harness::expected prompt = {124,
                                "",
                                "Insert diskette for drive B: and press any key when ready\n"
                                "zorek stand-in: the run waits here for a key, for ever\n",
                                {}};
    prompt.err_of_the_standin = true;
    return {
        on_drive("phantom_b_refused", "B:\\LASTUSER.BBS", false, {"drive:B", "console", "console"},
                 harness::refused("Unable to open B:\\LASTUSER.BBS")),
        on_drive("phantom_b_lower_case", "b:LASTUSER.BBS", false, {"drive:B", "console", "console"},
                 harness::refused("Unable to open b:LASTUSER.BBS")),
        on_drive("letter_in_use_opened", "A:LASTUSER.BBS", false, asked("A"), tagged),
        on_drive("drive_of_one_letter_opened", "c:LASTUSER.BBS", false, asked("C"), tagged),
        on_drive("no_drive_not_asked", "LASTUSER.BBS", false, run, tagged),
        on_drive("before_dos_3_2_goes_on", "C:LASTUSER.BBS", true, asked("C"), tagged),
        on_drive("before_dos_3_2_meets_the_prompt", "B:LASTUSER.BBS", true, {"drive:B", "open"},
                 prompt),
    };
}

const std::vector<test_case>& drive_cases() {
    static const std::vector<test_case> all = make_drive_cases();
    return all;
}

ZOREK_TABLE(Standin, DriveMap, drive_cases);

}  // namespace
