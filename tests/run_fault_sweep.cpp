// The fault sweep's rows (FaultSweep/Sweep): a few runs, each on every build
// on a stand-in of its system (OS/2, DOS), ZOREK.EXE under os2_host among
// them, whose every call fails in turn (tests/fault_sweep.cpp).
#include "cases.h"

namespace {

using harness::banner;
using harness::caller;
using harness::E;
using harness::test_case;

// A run to sweep: its arguments, the caller's record index and the name and
// list the record holds, and how the run ends without faults.
test_case swept(const char* title, std::vector<std::string> args, uint16_t lastread_ptr,
                const std::string& record_name, const std::string& areas,
                const harness::expected& want) {
    test_case c;
    c.title = title;
    c.args = std::move(args);
    c.before = {{"LASTUSER.BBS", harness::user_record(caller, lastread_ptr)},
                {"MTAG.BBS", harness::three_users(areas, 386, record_name)}};
    c.want = want;
    c.sweep = true;
    return c;
}

std::vector<test_case> make_cases() {
    const std::string list = E("NETMAIL") + E("FILES");
    const std::string not_tagged = "LOCAL not tagged.\n";
    return {
        swept(
            "tags", {"/mlocal"}, 1, caller, list,
            harness::tagged_now("LOCAL", {{"MTAG.BBS", harness::three_users(list + E("LOCAL"))}})),
        swept("already_tagged", {"/mfiles"}, 1, caller, list,
              {0, banner + "FILES already tagged.\n", "", {}}),
        swept("not_in_file", {"/mlocal"}, 7, caller, E("NETMAIL"),
              {1, banner + caller + " is not in MTAG.BBS\n" + not_tagged, "", {}}),
        swept("another_name", {"/mlocal"}, 1, "Pat Chen", E("NETMAIL"),
              {1, banner + caller + " shows as \"Pat Chen\" in MTAG.BBS\n" + not_tagged, "", {}}),
        swept("no_tag_file", {"/mlocal", "/tNONE.BBS"}, 1, caller, E("NETMAIL"),
              harness::refused("Unable to open NONE.BBS")),
    };
}

const std::vector<test_case>& cases() {
    static const std::vector<test_case> all = make_cases();
    return all;
}

ZOREK_TABLE(FaultSweep, Sweep, cases);

}  // namespace
