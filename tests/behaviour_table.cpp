/*
 * Builds the list of runs that the tagger is held to, each with its arguments and starting folder
 * and the exact output, status and changed files expected. make_table goes through a run in its
 * own order (switches, user file, tag file, area list), so that a row shows which check comes
 * first as well as what it says. make_cases adds the one case that runs twice, and table() builds
 * the whole once and hands out a reference to it.
 */
#include "behaviour_table.h"

using harness::banner;
using harness::bbs;
using harness::caller;
using harness::E;
using harness::list_with_room;
using harness::three_users;

namespace behaviour {
namespace {

// A row as the table below writes it: the title, the arguments, the
// folder before the run, standard output after the banner and standard
// error ('\n' line ends), the status, the files the run changes (whole),
// and the traits a program must have for it beyond those it shows.
harness::test_case row(const char* title, std::vector<std::string> args, harness::files files,
                       const std::string& out, std::string err, int status, harness::files after,
                       uint64_t needs = 0) {
    harness::test_case c;
    c.title = title;
    c.args = std::move(args);
    c.before = std::move(files);
    // The banner is put in front here because refused runs print it too. An empty last field says
    // that the run changes no file.
    c.want = {status, banner + out, std::move(err), std::move(after)};
    c.needs = needs;
    return c;
}

const std::string no_area = "No area to tag.  You must specify a /m parameter.\n";

// The usual file with the caller's list grown by one entry.
std::string three_users_after(const std::string& caller_areas, const std::string& entry,
                              uint16_t struct_len = 386) {
    // The caller's record is the middle one of three, index 1, so a write at a wrong offset would
    // show in a neighbour's record.
    return three_users(caller_areas + E(entry), struct_len);
}

// 14 bytes: a mark and 7 letters, then a mark and 5 letters.
const std::string base_list = E("NETMAIL") + E("FILES");
// The area buffer has 41 bytes; the mark and the closing NUL leave 39 for the name.
const std::string long_name(40, 'A');  // one more than an area name may have

std::vector<harness::test_case> make_table() {
    std::vector<harness::test_case> c;
    const std::string tagged = "LOCAL now tagged.\n";
    // The usual tag file before a run, and below it the same file once LOCAL has been added.
    const std::string tags = three_users(base_list);
    const std::string tags_local = three_users_after(base_list, "LOCAL");

    // The command line.
    c.push_back(row("no_arguments", {}, bbs(tags), "", no_area, 2, {}));
    // An empty value is copied like another, so the name stays empty and the run stops after the
    // last switch, before it opens a file.
    c.push_back(row("bare_m", {"/m"}, bbs(tags), "", no_area, 2, {}));
    // The second /m replaces foo with an empty value instead of being ignored.
    c.push_back(row("later_m_empties", {"/mfoo", "/m"}, bbs(tags), "", no_area, 2, {}));
    // A value is taken from the switch's own argument. In foo the second character, o, is looked
    // up as a switch and is unknown.
    c.push_back(row("value_in_next_argument", {"/m", "foo"}, bbs(tags), "",
                    "Unknown switch: foo\n" + no_area, 2, {}));
    c.push_back(
        row("slash_upper_M", {"/Mlocal"}, bbs(tags), tagged, "", 0, {{"MTAG.BBS", tags_local}}));
    c.push_back(row("hyphen_m", {"-mlocal"}, bbs(tags), tagged, "", 0, {{"MTAG.BBS", tags_local}}));
    // The first character is not compared with / or -; it just has to be there. Here x is passed
    // over and m is the switch.
    c.push_back(row("any_first_character", {"xmlocal"}, bbs(tags), tagged, "", 0,
                    {{"MTAG.BBS", tags_local}}));
    // Unknown switches go to standard error, before and after a good one, and leave the status at
    // 0.
    c.push_back(row("unknown_switch_goes_on", {"/x", "/mlocal", "/q"}, bbs(tags), tagged,
                    "Unknown switch: /x\nUnknown switch: /q\n", 0, {{"MTAG.BBS", tags_local}}));
    // The second character is the string's NUL, which matches no switch.
    c.push_back(row("lone_slash", {"/"}, bbs(tags), "", "Unknown switch: /\n" + no_area, 2, {}));
    // With no first character, the second must not be read, as it would lie behind the string's
    // NUL. The message ends in a space and an empty text.
    c.push_back(row("empty_argument", {"", "/mlocal"}, bbs(tags), tagged, "Unknown switch: \n", 0,
                    {{"MTAG.BBS", tags_local}}));
    c.push_back(row("digits_and_punctuation", {"/m1-dos"}, bbs(tags), "1-DOS now tagged.\n", "", 0,
                    {{"MTAG.BBS", three_users_after(base_list, "1-DOS")}}));
    // Upper-casing covers a to z, so t becomes T and the bytes 0xE9 stay. The hex escapes end by
    // themselves, as neither t nor T is a hex digit.
    c.push_back(
        row("high_bytes_pass_unchanged", {"/m\xe9t\xe9"}, bbs(tags), "\xe9T\xe9 now tagged.\n", "",
            0, {{"MTAG.BBS", three_users_after(base_list, "\xe9T\xe9")}}, harness::byte_arguments));
    {
        auto files = bbs(tags);
        files["OTHER.BBS"] = harness::user_record(caller, 1);
        files["SECOND.BBS"] = three_users(base_list);
        // Files are opened after the last switch has been read, so the earlier NONE.BBS, which
        // does not exist, does no harm. MTAG.BBS is there too and must stay as it is.
        c.push_back(row("last_l_and_t_win",
                        {"/lNONE.BBS", "/mlocal", "/LOTHER.BBS", "/tNONE.BBS", "/TSECOND.BBS"},
                        files, tagged, "", 0, {{"SECOND.BBS", tags_local}}));
    }
    // substr(1) drops one A of the 40, which gives the longest name that fits.
    c.push_back(row("area_of_39_characters", {"/m" + long_name.substr(1)}, bbs(tags),
                    long_name.substr(1) + " now tagged.\n", "", 0,
                    {{"MTAG.BBS", three_users_after(base_list, long_name.substr(1))}}));
    c.push_back(row("area_of_40_characters", {"/m" + long_name}, bbs(tags), "",
                    "Switch value too long: /m" + long_name + "\n", 2, {}));
    // The switch behind the bad one is not reached, so no message about /x is expected.
    c.push_back(row("too_long_stops_at_once", {"/m" + long_name, "/x"}, bbs(tags), "",
                    "Switch value too long: /m" + long_name + "\n", 2, {}));
    // The path buffer holds 128 bytes with the NUL, so 128 characters are one too many.
    c.push_back(row("user_path_of_128", {"/l" + std::string(128, 'u'), "/mlocal"}, bbs(tags), "",
                    "Switch value too long: /l" + std::string(128, 'u') + "\n", 2, {},
                    harness::long_names));
    c.push_back(row("tag_path_of_128", {"/t" + std::string(128, 't'), "/mlocal"}, bbs(tags), "",
                    "Switch value too long: /t" + std::string(128, 't') + "\n", 2, {},
                    harness::long_names));
    // The longest path that fits. The complaint is about opening the file, which shows that the
    // length was accepted.
    c.push_back(row("user_path_of_127_is_taken", {"/l" + std::string(127, 'u'), "/mlocal"},
                    bbs(tags), "", "Unable to open " + std::string(127, 'u') + "\n", 2, {},
                    harness::long_names));

    // The user file.
    c.push_back(row("missing_user_file", {"/mlocal"}, {{"MTAG.BBS", tags}}, "",
                    "Unable to open LASTUSER.BBS\n", 2, {}));
    // A path is shown as typed; unlike an area name it is not upper-cased.
    c.push_back(row("user_path_in_messages", {"/lusers/none.bbs", "/mlocal"}, bbs(tags), "",
                    "Unable to open users/none.bbs\n", 2, {}));
    c.push_back(
        row("user_file_of_239", {"/mlocal"},
            {{"LASTUSER.BBS", harness::user_record(caller, 1).substr(0, 239)}, {"MTAG.BBS", tags}},
            "", "Unable to read LASTUSER.BBS\n", 2, {}));
    // The file opens but yields no bytes, so the message is about reading, not opening.
    c.push_back(row("empty_user_file", {"/mlocal"}, {{"LASTUSER.BBS", ""}, {"MTAG.BBS", tags}}, "",
                    "Unable to read LASTUSER.BBS\n", 2, {}));
    // There is no tag file in the folder either; the message names the user file because that one
    // is read first.
    c.push_back(row("short_user_file_before_tag_file", {"/mlocal"}, {{"LASTUSER.BBS", ""}}, "",
                    "Unable to read LASTUSER.BBS\n", 2, {}));
    // The 60 bytes behind the record are not looked at.
    c.push_back(row("longer_user_file", {"/mlocal"},
                    {{"LASTUSER.BBS", harness::user_record(caller, 1) + std::string(60, 'q')},
                     {"MTAG.BBS", tags}},
                    tagged, "", 0, {{"MTAG.BBS", tags_local}}));

    // The tag file and the caller's record.
    c.push_back(row("missing_tag_file", {"/mlocal"},
                    {{"LASTUSER.BBS", harness::user_record(caller, 1)}}, "",
                    "Unable to open MTAG.BBS\n", 2, {}));
    c.push_back(
        row("empty_tag_file", {"/mlocal"}, bbs(""), "", "Unable to read MTAG.BBS\n", 2, {}));
    // 0x82 is the low byte of 386 (0x0182). Half a length is not taken for a length.
    c.push_back(
        row("one_byte_tag_file", {"/mlocal"}, bbs("\x82"), "", "Unable to read MTAG.BBS\n", 2, {}));
    // As signed 16-bit numbers these are 0, -32768 and -1. The run works with 386 but leaves the
    // stored value as it found it.
    for (uint16_t len : {0, 0x8000, 0xFFFF}) {
        c.push_back(row(len == 0        ? "length_0_means_386"
                        : len == 0x8000 ? "length_8000_means_386"
                                        : "length_FFFF_means_386",
                        {"/mlocal"}, bbs(three_users(base_list, len)), tagged, "", 0,
                        {{"MTAG.BBS", three_users_after(base_list, "LOCAL", len)}}));
    }
    {
        // Records 400 bytes apart: the 14 bytes behind each record stay as they are.
        std::string f = three_users(base_list, 400);
        // The gaps lie at bytes 386 to 399, 786 to 799 and 1186 to 1199. Filled with 0x7f, they
        // would show a write of 400 bytes instead of 386.
        for (size_t r = 0; r < 3; ++r) f.replace(r * 400 + 386, 14, std::string(14, '\x7f'));
        std::string g = f;
        std::string rec = harness::tag_record(caller, base_list + E("LOCAL"), 400, 386);
        // The caller's record begins at 1 * 400, and 386 bytes of it are replaced, its length
        // field still saying 400.
        g.replace(400, 386, rec);
        c.push_back(
            row("records_400_apart", {"/mlocal"}, bbs(f), tagged, "", 0, {{"MTAG.BBS", g}}));
    }
    // One less than the 386 bytes written back, which would then reach into the next user's
    // record.
    c.push_back(row("record_length_385", {"/mlocal"}, bbs(three_users(base_list, 385)), "",
                    "Bad record length in MTAG.BBS\n", 2, {}));
    c.push_back(row("record_length_1", {"/mlocal"}, bbs(three_users(base_list, 1)), "",
                    "Bad record length in MTAG.BBS\n", 2, {}));
    // The record at offset 0 holds the two bytes that were read for the record length, so the run
    // has to seek back before it reads the record.
    c.push_back(row(
        "caller_is_record_0", {"/mnew"},
        bbs(harness::tag_file({{caller, E("A")}, {"Kim Archer", ""}}), 0), "NEW now tagged.\n", "",
        0, {{"MTAG.BBS", harness::tag_file({{caller, E("A") + E("NEW")}, {"Kim Archer", ""}})}}));
    // Record 3 would begin at 3 * 386 = 1158, the very end of the file, so the read gives 0 bytes.
    // That is a result of the run, with status 1, not a file error with status 2.
    c.push_back(row("index_past_the_end", {"/mlocal"}, bbs(tags, 3),
                    "Lee Baker is not in MTAG.BBS\nLOCAL not tagged.\n", "", 1, {}));
    // The index is unsigned: the offset is 65535 * 386 = 25296510, far behind the end, and not
    // -386.
    c.push_back(row("index_65535_is_not_minus_1", {"/mlocal"}, bbs(tags, 0xFFFF),
                    "Lee Baker is not in MTAG.BBS\nLOCAL not tagged.\n", "", 1, {}));
    // The last record begins at 772 and has 385 of its 386 bytes. A partial record counts as
    // absent, even though its name could be read.
    c.push_back(row("last_record_cut_short", {"/mlocal"},
                    bbs(tags.substr(0, 2 * 386 + 385), 2, "Pat Chen"),
                    "Pat Chen is not in MTAG.BBS\nLOCAL not tagged.\n", "", 1, {}));
    // The record keeps its own spelling of the name; the user file's is not copied into it.
    c.push_back(row("name_in_other_case", {"/mlocal"}, bbs(tags, 1, "LEE baker"), tagged, "", 0,
                    {{"MTAG.BBS", tags_local}}));
    // Index 2 leads to Pat Chen's record. The caller's own record at index 1 is not searched for.
    c.push_back(row("another_name", {"/mlocal"}, bbs(tags, 2),
                    "Lee Baker shows as \"Pat Chen\" in MTAG.BBS\nLOCAL not tagged.\n", "", 1, {}));
    // 0xE9 and 0xC9 are the small and capital form of one letter in Latin-1, but the comparison
    // folds a to z alone, so the names differ.
    c.push_back(row("high_bytes_differ_by_case_only_for_a_to_z", {"/mlocal"},
                    bbs(harness::tag_file({{"Jos\xe9", ""}}), 0, "JOS\xc9"),
                    "JOS\xc9 shows as \"Jos\xe9\" in MTAG.BBS\nLOCAL not tagged.\n", "", 1, {}));
    {
        const std::string full(36, 'N');  // no NUL in either name field
        // Each name fills its field to the last byte, so its end has to come from the field's
        // size.
        c.push_back(row("names_of_36_without_nul", {"/mlocal"},
                        bbs(harness::tag_file({{full, ""}}), 0, full), tagged, "", 0,
                        {{"MTAG.BBS", harness::tag_file({{full, E("LOCAL")}})}}));
        std::string other = full;
        // The names differ in the 36th byte alone, so a comparison that stopped earlier would tag
        // another user's record.
        other[35] = 'M';
        c.push_back(row(
            "names_of_36_shown_whole", {"/mlocal"}, bbs(harness::tag_file({{other, ""}}), 0, full),
            full + " shows as \"" + other + "\" in MTAG.BBS\nLOCAL not tagged.\n", "", 1, {}));
    }
    c.push_back(row("tag_path_in_messages", {"/tdata/none.bbs", "/mlocal"}, bbs(tags), "",
                    "Unable to open data/none.bbs\n", 2, {}));

    // Devices are no BBS files, even those that read and write like one.
    c.push_back(row("device_as_tag_file", {"/mx", "/t/dev/full"},
                    {{"LASTUSER.BBS", harness::user_record("", 0)}}, "",
                    "Unable to open /dev/full\n", 2, {}, harness::dev_full));
    // /dev/zero gives as many zero bytes as are asked for, so the check for a short read would
    // pass; the refusal has to come when it is opened.
    c.push_back(row("device_as_user_file", {"/mlocal", "/l/dev/zero"}, bbs(tags), "",
                    "Unable to open /dev/zero\n", 2, {}, harness::dev_full));

    // The entry mark would make an area name two entries in the list.
    c.push_back(row("entry_mark_in_area_name", {"/mfiles\x01local"}, bbs(tags), "",
                    "Bad area name: /mfiles\x01local\n", 2, {}));
    // The mark is found while the switch is being read, so /x behind it brings no message.
    c.push_back(
        row("entry_mark_alone", {"/m\x01", "/x"}, bbs(tags), "", "Bad area name: /m\x01\n", 2, {}));
    // With an empty folder, a run that opened its files first would complain about LASTUSER.BBS
    // instead.
    c.push_back(
        row("entry_mark_before_any_file", {"/m\x01"}, {}, "", "Bad area name: /m\x01\n", 2, {}));

    // The area list.
    c.push_back(row("empty_list", {"/mlocal"}, bbs(three_users("")), tagged, "", 0,
                    {{"MTAG.BBS", three_users(E("LOCAL"))}}));
    // The first five bytes of the entry MAINX equal the entry MAIN, but an X follows where a mark
    // or the list's end would have to.
    c.push_back(row("longer_name_is_another_area", {"/mmain"}, bbs(three_users(E("MAINX"))),
                    "MAIN now tagged.\n", "", 0,
                    {{"MTAG.BBS", three_users(E("MAINX") + E("MAIN"))}}));
    // FILES is the last entry, ended by the list's end; NETMAIL in the next row is ended by the
    // mark of the entry behind it.
    c.push_back(
        row("already_tagged_last", {"/mfiles"}, bbs(tags), "FILES already tagged.\n", "", 0, {}));
    c.push_back(row("already_tagged_first", {"/mNetMail"}, bbs(tags), "NETMAIL already tagged.\n",
                    "", 0, {}));
    {
        // More lines than standard output's 512-byte block holds.
        std::string list, out;
        // 40 entries of 6 bytes make 240, which fits the 348-byte field; 40 lines of 22 bytes make
        // 880.
        for (int k = 0; k < 40; ++k) list += E("LOCAL"), out += "LOCAL already tagged.\n";
        c.push_back(row("many_already_tagged", {"/x", "/mlocal"}, bbs(three_users(list)), out,
                        "Unknown switch: /x\n", 0, {}));
    }
    // One line for each hit, although an entry for X stands between them.
    c.push_back(row("tagged_twice", {"/mlocal"}, bbs(three_users(E("LOCAL") + E("X") + E("LOCAL"))),
                    "LOCAL already tagged.\nLOCAL already tagged.\n", "", 0, {}));
    // The switch value is upper-cased, the list is not, so an entry in small letters is no hit.
    c.push_back(row("lower_case_entry_is_another", {"/mlocal"}, bbs(three_users(E("local"))),
                    tagged, "", 0, {{"MTAG.BBS", three_users(E("local") + E("LOCAL"))}}));
    {
        // Bytes behind the list's NUL are written back as they were.
        std::string list = E("A") + std::string(1, '\0') + "leftover";
        // The new entry and its NUL take three bytes, the old NUL and the l and e behind it, which
        // leaves ftover of leftover.
        c.push_back(row(
            "bytes_behind_the_list_kept", {"/mb"}, bbs(three_users(list)), "B now tagged.\n", "", 0,
            {{"MTAG.BBS", three_users(E("A") + E("B") + std::string(1, '\0') + "ftover")}}));
    }
    // The entry takes 6 bytes and its NUL one more, so the longest list that still takes it has
    // 341 bytes: 341 + 6 = 347, the last length that fits.
    c.push_back(row("exactly_room", {"/mlocal"}, bbs(three_users(list_with_room(6))), tagged, "", 0,
                    {{"MTAG.BBS", three_users(list_with_room(6) + E("LOCAL"))}}));
    // One byte more in the list, and 342 + 6 = 348 would leave no place for the NUL.
    c.push_back(row("one_byte_short_of_room", {"/mlocal"}, bbs(three_users(list_with_room(5))),
                    "No room for LOCAL in MTAG.BBS\nLOCAL not tagged.\n", "", 1, {}));
    // Without a NUL the list counts as 348 bytes long, the whole field.
    c.push_back(row("list_without_nul", {"/mlocal"}, bbs(three_users(std::string(348, 'Z'))),
                    "No room for LOCAL in MTAG.BBS\nLOCAL not tagged.\n", "", 1, {}));
    // 342 + 6 = 348, so the entry ends with the field, and the field's end serves as the list's
    // end. The search comes before the check for room, or this would be a "No room" case.
    c.push_back(row("list_without_nul_holding_the_area", {"/mlocal"},
                    bbs(three_users(std::string(342, 'Z') + E("LOCAL"))), "LOCAL already tagged.\n",
                    "", 0, {}));
    return c;
}

std::vector<harness::test_case> make_cases() {
    std::vector<harness::test_case> v = make_table();
    // A second run with the same area finds it and writes nothing.
    harness::test_case again;
    // Filled in by hand, because row() has no place for the expectation of a second run.
    again.title = "second_run_finds_the_area";
    again.args = {"/msysop"};
    again.before = bbs(three_users(E("NETMAIL")));
    const harness::files tagged = {{"MTAG.BBS", three_users(E("NETMAIL") + E("SYSOP"))}};
    again.want = {0, banner + "SYSOP now tagged.\n", "", tagged};
    // The same files as after the first run: a second SYSOP in the list would show here.
    again.again = harness::expected{0, banner + "SYSOP already tagged.\n", "", tagged};
    v.push_back(again);
    return v;
}

}  // namespace

const std::vector<harness::test_case>& table() {
    // Built at the first call and kept until the process ends, which matters to batch_of: it
    // stores pointers to the cases.
    static const std::vector<harness::test_case> all = make_cases();
    return all;
}

}  // namespace behaviour
