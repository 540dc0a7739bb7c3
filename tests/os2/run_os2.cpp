// The LX images under an independent reader and under the loader: make_lx
// refusing what LX cannot express, lx_dump reading ZOREK.EXE and the test
// images without complaint, and the images with zeros where the fixups go
// running all the same, so that the fixups alone make them work.
//
// The loader tests say "skipped" with the reason when the loader was not
// built (no archive, no 32-bit compiler) or when the kernel keeps programs
// from being mapped at 0x10000.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "harness.h"
#include "os2_loader.h"

namespace {

const std::string images = IMAGES_DIR;

harness::program tool(const std::string& name, const std::string& path) {
    return {name, harness::built_program(path), "\n", 0};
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

// The images with every fixup field zeroed run as the real ones do: the
// loader has filled each field from its fixup records alone.
TEST(Loader, ZeroedFixupFieldsAreFilledIn) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    const image_run runs[] = {
        {"STRADDLE.EXE", {}, "Every fixup in its place.\r\n"},
        {"STRADDLE-Z.EXE", {}, "Every fixup in its place.\r\n"},
        {"ZOREK-Z.EXE", {"/mlocal"}, "ZOREK 1.0  Message area tagger\r\nLOCAL now tagged.\r\n"},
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

// Arguments with blanks, tabs, quotes, backslashes, or none at all, reach
// ZOREK.EXE as they reach the native zorek: the loader writes them into
// the command line, the start-up splits it by the OS/2 rule, and each comes
// back whole in its "Unknown switch" line.
TEST(Loader, ArgumentsArriveWhole) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    const std::vector<std::string> args = {"/x a b", "/q\"q", "/y\\",      "/z a\\",
                                           "",       "/w\tw", "/v\\\"v w", "/mlocal"};
    harness::scratch_dir native_dir, lx_dir;
    native_dir.put(harness::bbs(harness::three_users("")));
    lx_dir.put(harness::bbs(harness::three_users("")));
    harness::outcome native =
        harness::run(harness::program_named("native"), native_dir.path(), args);
    std::vector<std::string> lx_args = {images + "/ZOREK.EXE"};
    lx_args.insert(lx_args.end(), args.begin(), args.end());
    harness::outcome lx = harness::run(tool("lx_loader", OS2_LOADER), lx_dir.path(), lx_args);
    ASSERT_NE(native.err.find("Unknown switch: /x a b\n"), std::string::npos) << native.err;
    harness::program crlf = tool("crlf", "");
    crlf.newline = "\r\n";
    EXPECT_EQ(lx.err, harness::lines(crlf, native.err));
    EXPECT_EQ(lx.out, harness::lines(crlf, native.out));
    EXPECT_EQ(lx.status, native.status);
}

// Every argument of a long line reaches the run: /mold, 1030 times x and
// /mnew tags NEW, as on the native zorek; a start-up that dropped the
// arguments past its table would tag OLD.
TEST(Loader, EveryArgumentOfALongLineReachesTheRun) {
    if (!os2::loader_ready()) GTEST_SKIP() << os2::loader_missing();
    std::vector<std::string> args = {"/mold"};
    args.insert(args.end(), 1030, "x");
    args.push_back("/mnew");
    harness::scratch_dir native_dir, lx_dir;
    native_dir.put(harness::bbs(harness::three_users("")));
    lx_dir.put(harness::bbs(harness::three_users("")));
    harness::outcome native =
        harness::run(harness::program_named("native"), native_dir.path(), args);
    std::vector<std::string> lx_args = {images + "/ZOREK.EXE"};
    lx_args.insert(lx_args.end(), args.begin(), args.end());
    harness::outcome lx = harness::run(tool("lx_loader", OS2_LOADER), lx_dir.path(), lx_args);
    ASSERT_NE(native.out.find("NEW now tagged.\n"), std::string::npos) << native.out;
    harness::program crlf = tool("crlf", "");
    crlf.newline = "\r\n";
    EXPECT_EQ(lx.out, harness::lines(crlf, native.out));
    EXPECT_EQ(lx.err, harness::lines(crlf, native.err));
    EXPECT_EQ(lx.status, native.status);
    EXPECT_EQ(lx_dir.get("MTAG.BBS"), native_dir.get("MTAG.BBS"));
}

}  // namespace
