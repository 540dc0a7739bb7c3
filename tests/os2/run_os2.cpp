// The LX images under an independent reader and under the loader: make_lx
// refusing what LX cannot express, lx_dump reading ZOREK.EXE and the test
// images without complaint, the loader refusing what OS/2 refuses and
// taking the images of OS/2's own linkers, and the images with zeros where
// the fixups go running all the same, so that the fixups alone make them
// work.
//
// The loader tests say "skipped" with the reason when the loader was not
// built (no archive, no 32-bit compiler) or when the kernel keeps programs
// from being mapped at 0x10000.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "harness.h"
#include "os2_loader.h"

namespace {

const std::string images = IMAGES_DIR;
// The images OS/2's own linkers wrote, and emx.dll, from the 2ine archive.
const std::string linker_images = LINKER_IMAGES_DIR;

harness::program tool(const std::string& name, const std::string& path) {
    return harness::tool(name, harness::built_program(path));
}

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

// lx_dump's report of one image, which it must give without a word on
// standard error.
std::string dump(const std::string& image) {
    harness::scratch_dir dir;
    harness::outcome o = harness::run(tool("lx_dump", LX_DUMP), dir.path(), {image});
    EXPECT_EQ(o.status, 0) << image;
    EXPECT_EQ(o.err, "") << image;
    return o.out;
}

// The values of every line "label: value" of a report.
std::multiset<std::string> values(const std::string& report, const std::string& label) {
    std::multiset<std::string> v;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, label.size() + 2, label + ": ") == 0)
            v.insert(line.substr(label.size() + 2));
    return v;
}

TEST(LxDump, ReadsZorekExe) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    const std::string report = dump(images + "/ZOREK.EXE");
    EXPECT_EQ(values(report, "Number of objects in module"), std::multiset<std::string>{"3"});
    // Code at the link address, then data and the stack.
    EXPECT_EQ(values(report, "Relocation base address").count("0x10000"), 1u);
    EXPECT_EQ(values(report, "Object flags"),
              (std::multiset<std::string>{"READ EXEC BIG", "READ WRITE BIG", "READ WRITE BIG"}));
    EXPECT_EQ(values(report, "Number of inport module entries"), std::multiset<std::string>{"1"});
    // Every one of the ten entry points is imported by its ordinal.
    const std::multiset<std::string> ordinals = values(report, "Import ordinal");
    const std::set<std::string> distinct(ordinals.begin(), ordinals.end());
    EXPECT_EQ(distinct, (std::set<std::string>{"224", "234", "256", "257", "273", "281", "282",
                                               "380", "381", "428"}));
    const std::multiset<std::string> modules = values(report, "Module ordinal");
    EXPECT_EQ(modules.size(), ordinals.size());
    EXPECT_EQ(modules.count("1"), modules.size()) << "DOSCALLS is the one import module";
    const std::multiset<std::string> targets = values(report, "Target flags");
    EXPECT_GT(std::count_if(targets.begin(), targets.end(),
                            [](const std::string& t) { return t.compare(0, 8, "INTERNAL") == 0; }),
              0)
        << "the code's absolute addresses are internal fixups";
}

TEST(LxDump, ReadsStraddlingFixups) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    const std::string report = dump(images + "/STRADDLE.EXE");
    // The mov's immediate at 0xffe, DosExit's call field at 0x1fff, the data
    // word at 0xffe: each in a record of its page and one of the next.
    const std::multiset<std::string> offsets = values(report, "Source offset");
    EXPECT_EQ(offsets.count("4094"), 2u);
    EXPECT_EQ(offsets.count("-2"), 2u);
    EXPECT_EQ(offsets.count("4095"), 1u);
    EXPECT_EQ(offsets.count("-1"), 1u);
}

struct image_run {
    const char* image;
    std::vector<std::string> args;
    std::string out;
};

// lx_dump reads the module flags' PM field (bits 8 and 9) as one value.
TEST(LxDump, ReadsThePmFieldAsOneValue) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    struct flags_case {
        std::string image, flags;
    };
    const flags_case cases[] = {
        {images + "/ZOREK.EXE", "PMCOMPAT"},
        {linker_images + "/hello.exe", "PMCOMPAT"},
        {linker_images + "/testpm.exe", "USESPM"},
    };
    for (const flags_case& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(values(dump(c.image), "module flags"), std::multiset<std::string>{c.flags});
    }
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

// The loader refuses, as OS/2 does, an image whose LX header is shorter
// than 196 bytes, whose objects are not on 64 KiB boundaries or whose
// objects overlap: a message, status 1, nothing run.  Shown on hello.exe,
// which a real OS/2 linker wrote, each time altered to break one rule.
TEST(Loader, RefusesWhatOs2Refuses) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    const std::string hello = harness::slurp(linker_images + "/hello.exe");
    // Its message as it writes it: a line feed, and the closing zero byte.
    const std::string greeting = "Hello world! I'm a 32-bit OS/2 binary!\n" + std::string(1, '\0');
    ASSERT_GT(hello.size(), 0x100u);
    const size_t lx = get32(hello, 0x3C);
    const size_t objects = lx + get32(hello, lx + 0x40);  // the object table
    ASSERT_EQ(get32(hello, lx + 0x40), 0xC4u) << "hello.exe's header is the full 196 bytes";
    struct alteration {
        const char* title;
        size_t at;  // a word of the image, from its start
        uint32_t value;
        std::string err;  // "" for an image that runs
    };
    const alteration cases[] = {
        {"as_written", 0, get32(hello, 0), ""},
        {"header_of_172_bytes", lx + 0x40, 0xAC,
         "Module's LX header is shorter than 196 bytes (object table at 0xAC)\n"},
        {"code_on_a_4k_step", objects + 4, 0x11000,
         "Module's object #1 is not on a 64k boundary (base 0x11000)\n"},
        {"data_on_a_4k_step", objects + 24 + 4, 0x11000,
         "Module's object #2 is not on a 64k boundary (base 0x11000)\n"},
        // The code (object 2) moved onto the data and stack (object 1).
        {"code_over_the_data", objects + 24 + 4, 0x10000,
         "Module's objects #1 and #2 overlap (at 0x10000)\n"},
    };
    for (const alteration& c : cases) {
        SCOPED_TRACE(c.title);
        std::string image = hello;
        put32(image, c.at, c.value);
        harness::scratch_dir dir;
        dir.put("HELLO.EXE", image);
        harness::outcome o =
            harness::run(tool("lx_loader", OS2_LOADER), dir.path(), {dir.file("HELLO.EXE")});
        if (c.err.empty()) {
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, greeting);
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, c.err);
        }
    }
}

// The six images of real OS/2 linkers pass the loader's checks of the
// layout: those whose modules this console-only loader has run, the others
// stop at a module it was built without, after their images (and emx.dll)
// were accepted.
TEST(Loader, AcceptsTheRealLinkersImages) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    struct real_image {
        const char* name;
        int status;
        std::string out, err_part;
    };
    const real_image cases[] = {
        // hello.exe's message ends with a line feed and a zero byte.
        {"hello.exe", 0, "Hello world! I'm a 32-bit OS/2 binary!\n" + std::string(1, '\0'), ""},
        {"testbeep.exe", 0, "", ""},
        {"helloc.exe", 1, "", "Failed to load dependency 'NLS' for module 'EMX'\n"},
        {"testargv.exe", 1, "", "Failed to load dependency 'NLS' for module 'EMX'\n"},
        {"testtls.exe", 1, "", "Failed to load dependency 'NLS' for module 'EMX'\n"},
        {"testpm.exe", 1, "", "Failed to load dependency 'PMWIN' for module 'TESTPM'\n"},
    };
    for (const real_image& c : cases) {
        SCOPED_TRACE(c.name);
        harness::outcome o = harness::run(tool("lx_loader", OS2_LOADER), linker_images,
                                          {linker_images + "/" + c.name});
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        if (c.err_part.empty()) {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_NE(o.err.find(c.err_part), std::string::npos) << o.err;
        }
        EXPECT_EQ(o.err.find("196 bytes"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("64k boundary"), std::string::npos) << o.err;
    }
}

// The images with every fixup field zeroed run as the real ones do: the
// loader has filled each field from its fixup records alone.
TEST(Loader, ZeroedFixupFieldsAreFilledIn) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    const image_run runs[] = {
        {"STRADDLE.EXE", {}, "Every fixup in its place.\r\n"},
        {"STRADDLE-Z.EXE", {}, "Every fixup in its place.\r\n"},
        {"ZOREK-Z.EXE", {"/mlocal"}, ZOREK_TEST_BANNER "\r\nLOCAL now tagged.\r\n"},
    };
    for (const image_run& r : runs) {
        SCOPED_TRACE(r.image);
        harness::scratch_dir dir;
        dir.put("LASTUSER.BBS", harness::user_record("Lee Baker", 0));
        const std::string tags = harness::tag_file({{"Lee Baker", ""}});
        dir.put("MTAG.BBS", tags);
        std::vector<std::string> args = {images + "/" + r.image};
        args.insert(args.end(), r.args.begin(), r.args.end());
        harness::outcome o = harness::run(tool("lx_loader", OS2_LOADER), dir.path(), args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, r.out);
        EXPECT_EQ(o.err, "");
    }
}

// ZOREK.EXE under the loader, as cmake/programs.cmake declares it.
const harness::program& zorek_exe() { return harness::program_named("os2_lx"); }

// The same arguments given to the native zorek and to ZOREK.EXE under the
// loader, each in a sample directory of its own; what ZOREK.EXE says must be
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
// ZOREK.EXE as they reach the native zorek: the loader writes them into
// the command line, the start-up splits it by the OS/2 rule, and each comes
// back whole in its "Unknown switch" line.
TEST(Loader, ArgumentsArriveWhole) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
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
TEST(Loader, EveryArgumentOfALongLineReachesTheRun) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    std::vector<std::string> args = {"/mold"};
    args.insert(args.end(), 1030, "x");
    args.push_back("/mnew");
    const side_by_side runs(args);
    ASSERT_NE(runs.native.out.find("NEW now tagged.\n"), std::string::npos) << runs.native.out;
    runs.expect_the_same_output();
    EXPECT_EQ(runs.lx_dir.get("MTAG.BBS"), runs.native_dir.get("MTAG.BBS"));
}

// ZOREK.EXE with its stack (object 3) moved from 0x70000 onto the end of
// its data and bss (object 2, 0x20000 to 0x61000): a loader that took it ran
// the program, which wrote the record and then crashed.  Refused, the
// record is untouched.
TEST(Loader, RefusesAStackOverTheData) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    std::string image = harness::slurp(images + "/ZOREK.EXE");
    const size_t lx = get32(image, 0x3C);
    const size_t objects = lx + get32(image, lx + 0x40);
    ASSERT_EQ(get32(image, lx + 0x44), 3u) << "code, data, stack";
    ASSERT_EQ(get32(image, objects + 2 * 24 + 4), 0x70000u) << "the stack's base";
    ASSERT_GT(get32(image, objects + 24 + 4) + get32(image, objects + 24), 0x50000u)
        << "the data reaches past 0x50000";
    put32(image, objects + 2 * 24 + 4, 0x50000);
    harness::scratch_dir dir;
    dir.put(harness::bbs(harness::three_users("")));
    const std::string tags = dir.get("MTAG.BBS").value_or("");
    dir.put("ZOREK.EXE", image);
    harness::outcome o =
        harness::run(tool("lx_loader", OS2_LOADER), dir.path(), {dir.file("ZOREK.EXE"), "/mlocal"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Module's objects #2 and #3 overlap (at 0x50000)\n");
    EXPECT_EQ(dir.get("MTAG.BBS"), tags);
}

// The environment, the program's name and the command line share one
// segment of 64 KiB, as on OS/2; what does not fit is refused before the
// program runs: a message with the bytes they need, status 1 (no signal),
// the record untouched.  The loader wrote past the segment before: it ended
// by SIGABRT or SIGSEGV on the longer lines, and ran the 66 KB one.
size_t bytes_needed(const std::string& err) {
    std::smatch m;
    const std::regex refusal(
        "Command line and environment need ([0-9]+) bytes, more than the 65536 of their "
        "segment\n");
    return std::regex_match(err, m, refusal) ? std::stoul(m[1]) : 0;
}

harness::outcome zorek_exe_run(const harness::scratch_dir& dir,
                               const std::vector<std::string>& args) {
    return harness::run(zorek_exe(), dir.path(), args);
}

TEST(Loader, RefusesACommandLinePastItsSegment) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    struct line {
        const char* title;
        std::vector<std::string> args;  // /mlocal is added at the end
    };
    const line cases[] = {
        {"2000_arguments_of_70_bytes", std::vector<std::string>(2000, std::string(70, 'y'))},
        {"40000_empty_arguments", std::vector<std::string>(40000, "")},
        {"70000_empty_arguments", std::vector<std::string>(70000, "")},
        {"one_argument_of_66_KiB", {std::string(66 * 1024, 'y')}},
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
TEST(Loader, TheLongestLineThatFitsRuns) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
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
