// The LX images under make_lx and under os2_host: make_lx refusing what LX
// cannot express; the host refusing what OS/2 refuses, each refusal with
// the rule it breaks and nothing of the program run; the host entering a
// program as OS/2 does, filling every fixup field from the fixups alone,
// and handing over every argument whole in a command line that fits its
// segment.
//
// The host's tests say "skipped" with the reason when it was not built (no
// 32-bit C++ compiler) or when the kernel keeps programs from being mapped
// at 0x10000.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "arguments.h"
#include "harness.h"
#include "shared/command_line.h"

namespace {

const std::string images = IMAGES_DIR;

harness::program tool(const std::string& name, const std::string& path) {
    return harness::tool(name, harness::built_program(path));
}

const harness::program host = tool("os2_host", OS2_HOST);

// Empty when the host can run programs; else the reason, for "skipped":
// the runner's, as tests/os2/test_bed.cmake found it (no 32-bit compiler,
// or a kernel that maps no program at 0x10000).
std::string host_missing() { return OS2_HOST_MISSING; }

#define SKIP_WITHOUT_HOST() \
    if (!host_missing().empty()) GTEST_SKIP() << host_missing()

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct refusal {
    const char* kind;
    const char* reason;
};

TEST(MakeLx, RefusesWhatLxCannotExpress) {
    const refusal cases[] = {
        {"pc_relative_16", "relocation type 21 has no LX fixup"},
        {"undefined", "undefined symbol missing"},
        {"absolute", "absolute symbol magic"},
        {"constructor", "section .init_array is neither program data nor bss"},
        {"writable_code", "section .wx is both writable and executable"},
        {"thread_local", "section .tdata is thread-local"},
        {"unnamed_import", "a reference into .lx_imports that names no import"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.kind);
        harness::scratch_dir dir;
        const std::string elf = std::string(REFUSED_DIR) + "/refused_" + c.kind + ".elf";
        ASSERT_TRUE(exists(elf)) << elf;
        dir.put("OUT.EXE", "an older image");
        harness::outcome o = harness::run(tool("make_lx", MAKE_LX), dir.path(), {elf, "OUT.EXE"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("no LX file written"), std::string::npos) << o.err;
        EXPECT_FALSE(dir.get("OUT.EXE").has_value());
    }
}

// The argument text the host writes into the command line comes back,
// split by ZOREK.EXE's own start-up rule, as the arguments it was made of.
TEST(Host, ArgumentTextSplitsBackWhole) {
    const std::vector<std::vector<std::string>> cases = {
        {"/mlocal"},
        {""},
        {"", "", "/x"},
        {"/x a b", "\tat\t"},
        {"/q\"q", "\"", "\"\""},
        {"/y\\", "\\", "/z a\\", "a b\\\\", "c d\\\"", "\\\"e f"},
        {"/v\\\"v w", "a\\ b", "x\\\\\"y"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string text = os2_host::argument_text(args);
        SCOPED_TRACE(text);
        std::vector<char*> argv(text.size() + 2);
        std::vector<char> line(text.begin(), text.end());
        line.push_back(0);
        const int n =
            sys::split_command_line(line.data(), static_cast<int>(text.size()), sys::join_quoted,
                                    argv.data(), static_cast<int>(argv.size()));
        EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + n), args);
    }
}

// What a program finds at its entry: ENTRY.EXE writes it out and returns 7
// from its entry, which ends the process with status 7.
TEST(Host, EntersAsOs2Does) {
    SKIP_WITHOUT_HOST();
    harness::scratch_dir dir;
    harness::launch how;
    how.prefix = {"/usr/bin/env", "-i", "PATH=C:\\OS2", "USER=sysop"};
    const harness::outcome o =
        harness::run(host, dir.path(), {images + "/ENTRY.EXE", "/mlocal", "a b", ""}, how);
    std::string name = "C:" + images + "/ENTRY.EXE";
    for (char& c : name)
        if (c == '/') c = '\\';
    const std::string nul(1, '\0');
    EXPECT_EQ(o.status, 7);
    EXPECT_EQ(o.out,
              "a module handle\r\nthe reserved word 0\r\n"
              "the environment at the start of its segment\r\n"
              "the command line behind the environment\r\n"
              "PATH=C:\\OS2" +
                  nul + "USER=sysop" + nul + nul + name + nul + "/mlocal \"a b\" \"\"" + nul + nul);
    EXPECT_EQ(o.err, "");
}

// Little-endian words of an image, read and written in place.
uint32_t get32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    return v;
}

void put32(std::string& bytes, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The places in ZOREK.EXE that the refusals below change.
struct zorek_exe_layout {
    std::string bytes;
    size_t lx, objects, pages, first_record, import_names;

    explicit zorek_exe_layout(const std::string& image) : bytes(image) {
        lx = get32(bytes, 0x3C);
        objects = lx + get32(bytes, lx + 0x40);
        pages = lx + get32(bytes, lx + 0x48);
        first_record = lx + get32(bytes, lx + 0x6C) + get32(bytes, lx + get32(bytes, lx + 0x68));
        import_names = lx + get32(bytes, lx + 0x70);
    }
    size_t object(uint32_t n, uint32_t field) const { return objects + (n - 1) * 24 + field; }

    // The first fixup record of page 1 to an object of the module with a
    // 32-bit target offset.  ZOREK.EXE's records on that page are 32-bit
    // offsets and self-relative offsets, one source each, to an import by
    // ordinal (16-bit or 8-bit ordinal) or to an object (16-bit or 32-bit
    // offset).
    size_t internal_record_with_a_32_bit_offset() const {
        const size_t end =
            lx + get32(bytes, lx + 0x6C) + get32(bytes, lx + get32(bytes, lx + 0x68) + 4);
        for (size_t at = first_record; at < end;) {
            const unsigned source = static_cast<unsigned char>(bytes.at(at));
            const unsigned target = static_cast<unsigned char>(bytes.at(at + 1));
            if ((source != 0x07 && source != 0x08) || (target & ~0x91u) != 0) break;
            if (target == 0x10) return at;
            at += target == 0x81 ? 6 : 7;
        }
        ADD_FAILURE() << "no such record on page 1";
        return first_record;
    }
};

// ZOREK.EXE altered to break one rule of OS/2's at a time: refused with
// one line naming the rule, status 1, nothing of the program run (no
// banner) and the tag file as it was.  The image as written tags.
TEST(Host, RefusesWhatOs2Refuses) {
    SKIP_WITHOUT_HOST();
    const zorek_exe_layout zorek(harness::slurp(images + "/ZOREK.EXE"));
    ASSERT_EQ(get32(zorek.bytes, zorek.lx + 0x44), 3u) << "code, data, stack";
    ASSERT_EQ(get32(zorek.bytes, zorek.object(3, 4)), 0x70000u) << "the stack's base";
    ASSERT_GT(get32(zorek.bytes, zorek.object(2, 4)) + get32(zorek.bytes, zorek.object(2, 0)),
              0x50000u)
        << "the data reaches past 0x50000";
    ASSERT_EQ(zorek.bytes.substr(zorek.import_names, 9),
              "\x08"
              "DOSCALLS");
    // The first fixup record of page 1: a call of an import by ordinal, a
    // one-byte module number and a two-byte ordinal.
    ASSERT_EQ(static_cast<unsigned char>(zorek.bytes.at(zorek.first_record)), 0x08u);
    ASSERT_EQ(static_cast<unsigned char>(zorek.bytes.at(zorek.first_record + 1)) & 0xC3, 0x01);

    struct alteration {
        const char* title;
        void (*alter)(zorek_exe_layout& z);
        std::string err;  // "" for an image that runs
    };
    const alteration cases[] = {
        {"as_written", [](zorek_exe_layout&) {}, ""},
        {"header_of_172_bytes", [](zorek_exe_layout& z) { put32(z.bytes, z.lx + 0x40, 0xAC); },
         "header_length: a table at 0xac, inside the header"},
        {"data_on_a_4k_step", [](zorek_exe_layout& z) { put32(z.bytes, z.object(2, 4), 0x21000); },
         "object_base_64k: object 2 at 0x21000"},
        // The stack moved onto the end of the data and bss (0x20000 to
        // 0x61000): taken, the program would write the record and crash.
        {"stack_over_the_data",
         [](zorek_exe_layout& z) { put32(z.bytes, z.object(3, 4), 0x50000); },
         "object_overlap: object 3 and object 2"},
        {"imports_doscallx", [](zorek_exe_layout& z) { z.bytes.at(z.import_names + 8) = 'X'; },
         "import_module: imports from DOSCALLX, a module this system does not have"},
        {"imports_an_ordinal_doscalls_lacks",
         [](zorek_exe_layout& z) {
             z.bytes.at(z.first_record + 5) = static_cast<char>(999 & 0xFF);
             z.bytes.at(z.first_record + 6) = static_cast<char>(999 >> 8);
         },
         "import_ordinal: imports DOSCALLS.999, which DOSCALLS does not export"},
        {"a_16_bit_offset_fixup", [](zorek_exe_layout& z) { z.bytes.at(z.first_record) = 0x05; },
         "fixup_type: page 1: a fixup of a 16-bit offset, which it does not apply"},
        {"iterated_data",
         [](zorek_exe_layout& z) {
             z.bytes.at(z.pages + 6) = 1;  // page 1's kind
         },
         "page_type: page 1 holds iterated data, which it does not load"},
        // ESP so low in the stack object that the entry frame would go
        // below it: taken, the host would write it there and crash.
        {"esp_without_room_for_the_entry_frame",
         [](zorek_exe_layout& z) { put32(z.bytes, z.lx + 0x24, 16); },
         "entry_frame: ESP 0x10 leaves 16 bytes of object 3 below it, fewer than the 20 of the "
         "entry frame"},
        {"checksums_past_the_end",
         [](zorek_exe_layout& z) { put32(z.bytes, z.lx + 0x7C, 0x100000); },
         "tables_in_file: the per-page checksums, 4 bytes at 0x100080, run past the end of the "
         "file"},
        // Code without the big/default flag is 16-bit code to OS/2: taken,
        // ZOREK.EXE's 32-bit code would run here as if the flag were there.
        {"code_object_16_bit",
         [](zorek_exe_layout& z) {
             put32(z.bytes, z.object(1, 8), get32(z.bytes, z.object(1, 8)) & ~0x2000u);
         },
         "object_16_bit: object 1 is executable without the big/default flag (2000h): 16-bit "
         "code, which it does not run"},
        // An internal reference with a 32-bit target offset made one with a
        // 16-bit offset and a 16-bit additive, the record's length the same.
        {"an_internal_fixup_with_an_additive",
         [](zorek_exe_layout& z) {
             z.bytes.at(z.internal_record_with_a_32_bit_offset() + 1) = 0x04;
         },
         "fixup_type: page 1: a fixup to an object of the module with an additive, which no LX "
         "loader defines"},
        // Bytes of the image in the refusal: shown, the line whole.
        {"imports_a_name_with_a_newline",
         [](zorek_exe_layout& z) { z.bytes.at(z.import_names + 8) = '\n'; },
         "import_module: imports from DOSCALL\\x0a, a module this system does not have"},
        {"imports_a_name_with_a_nul",
         [](zorek_exe_layout& z) { z.bytes.at(z.import_names + 8) = '\0'; },
         "import_module: imports from DOSCALL\\x00, a module this system does not have"},
        {"imports_a_name_with_high_bytes",
         [](zorek_exe_layout& z) {
             z.bytes.at(z.import_names + 7) = '\xc3';
             z.bytes.at(z.import_names + 8) = '\x7f';
         },
         "import_module: imports from DOSCAL\\xc3\\x7f, a module this system does not have"},
        // On a 386 every object reads, whatever its flags say: code flagged
        // executable and not readable reads its own constants.
        {"code_not_flagged_readable",
         [](zorek_exe_layout& z) {
             put32(z.bytes, z.object(1, 8), get32(z.bytes, z.object(1, 8)) & ~0x0001u);
         },
         ""},
    };
    for (const alteration& c : cases) {
        SCOPED_TRACE(c.title);
        zorek_exe_layout image = zorek;
        c.alter(image);
        harness::scratch_dir dir;
        dir.put(harness::bbs(harness::three_users("")));
        const std::string tags = dir.get("MTAG.BBS").value_or("");
        dir.put("ZOREK.EXE", image.bytes);
        const harness::outcome o = harness::run(host, dir.path(), {"ZOREK.EXE", "/mlocal"});
        if (c.err.empty()) {
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, ZOREK_TEST_BANNER "\r\nLOCAL now tagged.\r\n");
            EXPECT_EQ(o.err, "");
            EXPECT_NE(dir.get("MTAG.BBS"), tags);
        } else {
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "os2_host: ZOREK.EXE refused, " + c.err + "\n");
            EXPECT_EQ(dir.get("MTAG.BBS"), tags);
        }
    }
}

// Every object reads, as on a 386, whatever its flags say; it is writable
// and executable as they say.  HOLD.EXE with no object flagged readable,
// seen in the host's memory map while it holds its file: a CPU without
// protection keys reads execute-only pages all the same, so the run alone
// (code_not_flagged_readable above) shows it only on one with them.
TEST(Host, EveryObjectReads) {
    SKIP_WITHOUT_HOST();
    zorek_exe_layout hold(harness::slurp(images + "/HOLD.EXE"));
    const uint32_t objects = get32(hold.bytes, hold.lx + 0x44);
    ASSERT_GE(objects, 2u);
    for (uint32_t n = 1; n <= objects; ++n)
        put32(hold.bytes, hold.object(n, 8), get32(hold.bytes, hold.object(n, 8)) & ~0x0001u);
    harness::scratch_dir dir;
    dir.put("HOLD.EXE", hold.bytes);
    dir.put("MTAG.BBS", harness::three_users(""));
    const harness::lock_holder held(dir.file("MTAG.BBS"), 0, 0,
                                    {OS2_HOST, dir.file("HOLD.EXE"), "40"});
    const std::string maps = harness::slurp("/proc/" + std::to_string(held.pid()) + "/maps");
    for (uint32_t n = 1; n <= objects; ++n) {
        SCOPED_TRACE("object " + std::to_string(n));
        const uint32_t base = get32(hold.bytes, hold.object(n, 4));
        const uint32_t flags = get32(hold.bytes, hold.object(n, 8));
        char start[16];
        snprintf(start, sizeof start, "%08x-", base);
        const size_t line = maps.find(start);
        ASSERT_NE(line, std::string::npos) << maps;
        const std::string access = maps.substr(maps.find(' ', line) + 1, 3);
        EXPECT_EQ(access, std::string("r") + ((flags & 0x0002) ? "w" : "-") +
                              ((flags & 0x0004) ? "x" : "-"));
    }
}

// The images with every fixup field zeroed run as the real ones do: the
// host has filled each field from its fixup records alone.
TEST(Host, ZeroedFixupFieldsAreFilledIn) {
    SKIP_WITHOUT_HOST();
    struct image_run {
        const char* image;
        std::vector<std::string> args;
        std::string out;
    };
    const image_run runs[] = {
        {"STRADDLE.EXE", {}, "Every fixup in its place.\r\n"},
        {"STRADDLE-Z.EXE", {}, "Every fixup in its place.\r\n"},
        {"ZOREK-Z.EXE", {"/mlocal"}, ZOREK_TEST_BANNER "\r\nLOCAL now tagged.\r\n"},
    };
    for (const image_run& r : runs) {
        SCOPED_TRACE(r.image);
        harness::scratch_dir dir;
        dir.put("LASTUSER.BBS", harness::user_record("Lee Baker", 0));
        dir.put("MTAG.BBS", harness::tag_file({{"Lee Baker", ""}}));
        std::vector<std::string> args = {images + "/" + r.image};
        args.insert(args.end(), r.args.begin(), r.args.end());
        harness::outcome o = harness::run(host, dir.path(), args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, r.out);
        EXPECT_EQ(o.err, "");
    }
}

// The sharing modes of OS/2 programs (HOLD.EXE under the host) answer as on
// OS/2 whatever locks a POSIX program takes of the file: an open deny-read-
// write made under another's exclusive lock over the whole file keeps out
// every other open once that lock is gone, and a read-only, deny-none open
// of a file under another's shared lock over all of it is granted.  The
// holder's status is the error its open met, 0 for none.
TEST(Host, SharingModesOwePosixLocksNothing) {
    SKIP_WITHOUT_HOST();
    const std::vector<std::string> hold = {OS2_HOST, images + "/HOLD.EXE"};
    const auto opens = [&](const harness::scratch_dir& dir, const char* mode) {
        std::vector<std::string> args = {images + "/HOLD.EXE", mode, dir.file("MTAG.BBS"), "0",
                                         "0"};
        return harness::run(host, dir.path(), args).status;
    };
    {
        SCOPED_TRACE("deny read-write, opened under an exclusive POSIX lock");
        harness::scratch_dir dir;
        dir.put("MTAG.BBS", harness::three_users(""));
        std::optional<harness::lock_holder> posix(std::in_place, dir.file("MTAG.BBS"), 0, 0);
        std::vector<std::string> deny_all = hold;
        deny_all.push_back("12");
        const harness::lock_holder first(dir.file("MTAG.BBS"), 0, 0, deny_all);
        posix.reset();
        EXPECT_EQ(opens(dir, "12"), 32) << "a second read-write, deny-read-write open";
        EXPECT_EQ(opens(dir, "40"), 32) << "a read-only, deny-none open";
    }
    {
        SCOPED_TRACE("deny none, under a shared POSIX lock over the whole file");
        harness::scratch_dir dir;
        dir.put("MTAG.BBS", harness::three_users(""));
        const harness::lock_holder posix(dir.file("MTAG.BBS"), 0, 0, {}, true);
        EXPECT_EQ(opens(dir, "40"), 0);
        EXPECT_EQ(opens(dir, "42"), 0) << "read-write, deny-none";
    }
}

// ZOREK.EXE under the host, as cmake/programs.cmake declares it.
const harness::program& zorek_exe() { return harness::program_named("os2_lx"); }

// The same arguments given to the native zorek and to ZOREK.EXE under the
// host, each in a sample directory of its own; what ZOREK.EXE says must be
// what the native zorek says, in CR LF lines.
struct side_by_side {
    harness::scratch_dir native_dir, lx_dir;
    harness::outcome native, lx;

    explicit side_by_side(const std::vector<std::string>& args) {
        native_dir.put(harness::bbs(harness::three_users("")));
        lx_dir.put(harness::bbs(harness::three_users("")));
        native = harness::run(harness::program_named("native"), native_dir.path(), args);
        lx = harness::run(zorek_exe(), lx_dir.path(), args);
    }

    void expect_the_same_output() const {
        EXPECT_EQ(lx.out, harness::lines(zorek_exe(), native.out));
        EXPECT_EQ(lx.err, harness::lines(zorek_exe(), native.err));
        EXPECT_EQ(lx.status, native.status);
    }
};

// Arguments with blanks, tabs, quotes, backslashes, or none at all, reach
// ZOREK.EXE as they reach the native zorek: the host writes them into the
// command line, the start-up splits it by the OS/2 rule, and each comes
// back whole in its "Unknown switch" line.
TEST(Host, ArgumentsArriveWhole) {
    SKIP_WITHOUT_HOST();
    const std::vector<std::string> args = {"/x a b", "/q\"q", "/y\\",      "/z a\\",
                                           "",       "/w\tw", "/v\\\"v w", "/mlocal"};
    const side_by_side runs(args);
    ASSERT_NE(runs.native.err.find("Unknown switch: /x a b\n"), std::string::npos)
        << runs.native.err;
    runs.expect_the_same_output();
}

// Every argument of a long line reaches the run: /mold, 1030 times x and
// /mnew tags NEW, as on the native zorek; a start-up that dropped the
// arguments past its table would tag OLD.
TEST(Host, EveryArgumentOfALongLineReachesTheRun) {
    SKIP_WITHOUT_HOST();
    std::vector<std::string> args = {"/mold"};
    args.insert(args.end(), 1030, "x");
    args.push_back("/mnew");
    const side_by_side runs(args);
    ASSERT_NE(runs.native.out.find("NEW now tagged.\n"), std::string::npos) << runs.native.out;
    runs.expect_the_same_output();
    EXPECT_EQ(runs.lx_dir.get("MTAG.BBS"), runs.native_dir.get("MTAG.BBS"));
}

// The environment, the program's name and the command line share one
// segment of 64 KiB, as on OS/2; what does not fit is refused before the
// program runs: a line with the bytes they need, status 1, no banner, the
// record untouched.
size_t bytes_needed(const std::string& err) {
    std::smatch m;
    const std::regex refusal(
        "os2_host: .*ZOREK.EXE refused, command_line: the command line and the environment "
        "need ([0-9]+) bytes, more than the 65536 of their segment\n");
    return std::regex_match(err, m, refusal) ? std::stoul(m[1]) : 0;
}

harness::outcome zorek_exe_run(const harness::scratch_dir& dir,
                               const std::vector<std::string>& args) {
    return harness::run(zorek_exe(), dir.path(), args);
}

TEST(Host, RefusesACommandLinePastItsSegment) {
    SKIP_WITHOUT_HOST();
    struct line {
        const char* title;
        std::vector<std::string> args;  // /mlocal is added at the end
    };
    const line cases[] = {
        // Linux passes no argument over 128 KiB: two of 71 KB.
        {"a_line_of_142_KB", std::vector<std::string>(2, std::string(71 * 1000, 'y'))},
        {"2000_arguments_of_70_bytes", std::vector<std::string>(2000, std::string(70, 'y'))},
        {"40000_empty_arguments", std::vector<std::string>(40000, "")},
        {"70000_empty_arguments", std::vector<std::string>(70000, "")},
    };
    std::map<std::string, size_t> needed;
    for (const line& c : cases) {
        SCOPED_TRACE(c.title);
        harness::scratch_dir dir;
        dir.put(harness::bbs(harness::three_users("")));
        const std::string tags = dir.get("MTAG.BBS").value_or("");
        std::vector<std::string> args = c.args;
        args.push_back("/mlocal");
        const harness::outcome o = zorek_exe_run(dir, args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        needed[c.title] = bytes_needed(o.err);
        EXPECT_GT(needed[c.title], 65536u) << o.err.substr(0, 200);
        EXPECT_EQ(dir.get("MTAG.BBS"), tags);
    }
    // Every empty argument takes three bytes: its quotes and a blank.
    EXPECT_EQ(needed["70000_empty_arguments"] - needed["40000_empty_arguments"], 30000u * 3);
}

// A line that fills the segment to its last byte runs, every argument
// reaching the program; one byte more is refused.  The filler is an
// argument ZOREK.EXE does not know, before /mnew.
TEST(Host, TheLongestLineThatFitsRuns) {
    SKIP_WITHOUT_HOST();
    const auto line = [](size_t filler) {
        return std::vector<std::string>{std::string(filler, 'x'), "/mnew"};
    };
    harness::scratch_dir probe;
    const size_t too_long = bytes_needed(zorek_exe_run(probe, line(70000)).err);
    ASSERT_GT(too_long, 65536u);
    const size_t fits = 70000 - (too_long - 65536);
    {
        SCOPED_TRACE("fits");
        const side_by_side runs(line(fits));
        ASSERT_NE(runs.native.out.find("NEW now tagged.\n"), std::string::npos) << runs.native.out;
        runs.expect_the_same_output();
        EXPECT_EQ(runs.lx_dir.get("MTAG.BBS"), runs.native_dir.get("MTAG.BBS"));
    }
    {
        SCOPED_TRACE("one byte more");
        harness::scratch_dir dir;
        dir.put(harness::bbs(harness::three_users("")));
        const std::string tags = dir.get("MTAG.BBS").value_or("");
        const harness::outcome o = zorek_exe_run(dir, line(fits + 1));
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(bytes_needed(o.err), 65537u) << o.err.substr(0, 200);
        EXPECT_EQ(dir.get("MTAG.BBS"), tags);
    }
}

}  // namespace
