// The FreeDOS test bed at work: ZOREK16.COM under a real DOS kernel with
// SHARE, on a few runs that show each thing the bed does (a run through the
// launcher, a line typed in the batch file, both streams in one file,
// BREAK, a parent folder and a subfolder, a lock held by another program,
// a write-protected disk, a boot that hangs) and what SHARE makes of the
// locks.  Every run comes from one call of the runner: the boots run at
// once, and a boot that hangs is reported, not waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "freedos.h"
#include "harness.h"

namespace {

using dos_batch::job;
using harness::bbs;
using harness::E;
using harness::three_users;

std::string crlf(const std::string& text) {
    std::string s;
    for (char c : text) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
}

const std::string banner = crlf(harness::banner);

struct smoke {
    const char* title;
    job run;
    std::string out, err;  // with \n line ends
    int status;
    harness::files after;
    std::string unlock = "";       // the launcher's unlock line; "" when it holds no lock
    std::string break_after = "";  // what BRKSTATE.COM showed after the run, if asked
    // DOS's own answer to a critical error waits for a key that never
    // comes: until ZOREK16.COM answers them itself, the run hangs its boot.
    // What such a row expects otherwise is what the run gave with a handler
    // that answers Fail in place.
    bool may_hang = false;
};

// A line of 127 characters: " /x", the user file named again and again,
// blanks, and an area whose name the 126 bytes of a command tail cut.
std::string line_of_127() {
    const std::string last = " /mabcdefghij";
    std::string tail = " /x";
    while (tail.size() + 15 + last.size() <= 127) tail += " /lLASTUSER.BBS";
    tail += std::string(127 - last.size() - tail.size(), ' ') + last;
    return tail;
}

std::vector<smoke> make_rows() {
    const harness::files plain = bbs(three_users(E("NETMAIL")));
    const harness::files tagged = bbs(three_users(E("NETMAIL") + E("LOCAL")));
    const std::string now_tagged = banner + crlf("LOCAL now tagged.\n");
    std::vector<smoke> rows;
    rows.push_back({"tags_the_area", {}, now_tagged, "", 0, tagged});
    rows.push_back({"already_tagged", {}, banner + crlf("LOCAL already tagged.\n"), "", 0, tagged});
    rows.back().run.files = tagged;

    // Ranges another program holds: the caller's record (1, at 386) whole
    // or its last byte, the next caller's record, and record 0, whose
    // first two bytes give the record length every run reads first.
    const std::string unable_to_lock = crlf("Unable to lock MTAG.BBS\n");
    rows.push_back({"caller_record_held", {}, banner, unable_to_lock, 2, plain, "unlock 0"});
    rows.back().run.lock = job::range{"MTAG.BBS", 386, 386};
    rows.push_back({"caller_last_byte_held", {}, banner, unable_to_lock, 2, plain, "unlock 0"});
    rows.back().run.lock = job::range{"MTAG.BBS", 771, 1};
    rows.push_back({"next_record_held", {}, now_tagged, "", 0, tagged, "unlock 0"});
    rows.back().run.lock = job::range{"MTAG.BBS", 772, 386};
    // SHARE refuses every unlock after a critical error in its boot, the
    // launcher's too (tests/freedos/README.md).
    rows.push_back({"record_0_held",
                    {},
                    banner,
                    crlf("Unable to read MTAG.BBS\n"),
                    2,
                    plain,
                    "unlock 33",
                    "",
                    true});
    rows.back().run.lock = job::range{"MTAG.BBS", 0, 386};
    rows.back().run.own_boot = true;
    rows.push_back({"write_protected_disk",
                    {},
                    banner,
                    crlf("Unable to write MTAG.BBS\n"),
                    2,
                    plain,
                    "",
                    "",
                    true});
    rows.back().run.write_protected = true;

    // The long line: typed, FreeCOM hands over 126 bytes with the length
    // byte 7Fh and the whole line in CMDLINE; through the launcher without
    // CMDLINE, the cut area name is refused; with it, the line is whole.
    const std::string tags_abc = banner + crlf("ABCDEFGHIJ now tagged.\n");
    const harness::files abc = bbs(three_users(E("NETMAIL") + E("ABCDEFGHIJ")));
    rows.push_back({"typed_line_of_127", {}, tags_abc, crlf("Unknown switch: /x\n"), 0, abc});
    rows.back().run.typed = true;
    rows.back().run.tail = line_of_127();
    rows.push_back(
        {"line_of_127_cut", {}, banner, crlf("Switch value too long: /mabcdefghi\n"), 2, plain});
    rows.back().run.tail = line_of_127();
    rows.push_back({"line_of_127_in_cmdline", {}, tags_abc, crlf("Unknown switch: /x\n"), 0, abc});
    rows.back().run.tail = line_of_127();
    rows.back().run.cmdline = "C:\\ZOREK16.COM" + line_of_127();

    // Both streams into one file: standard error is written at once,
    // standard output (not a console) when the run ends.
    rows.push_back(
        {"merged_streams", {}, crlf("Unknown switch: /x\n") + now_tagged, "", 0, tagged});
    rows.back().run.tail = " /x /mlocal";
    rows.back().run.merged = true;
    // BREAK is off when a boot starts (FDCONFIG.SYS) and after every run
    // that set it.
    rows.push_back({"break_on_before", {}, now_tagged, "", 0, tagged, "", crlf("BREAK is on\n")});
    rows.back().run.break_before = true;
    rows.push_back({"memory_full_of_dots", {}, now_tagged, "", 0, tagged});
    rows.back().run.dots = true;
    {
        // The user file in the parent folder, the tag file in a subfolder.
        smoke s = {"parent_and_subfolder", {}, now_tagged, "", 0, {}};
        s.run.files = {{"../LASTUSER.BBS", plain.at("LASTUSER.BBS")},
                       {"DATA/MTAG.BBS", plain.at("MTAG.BBS")}};
        s.run.tail = " /l..\\LASTUSER.BBS /tDATA\\MTAG.BBS /mlocal";
        s.after = {{"../LASTUSER.BBS", plain.at("LASTUSER.BBS")},
                   {"DATA/MTAG.BBS", tagged.at("MTAG.BBS")}};
        rows.push_back(s);
    }

    // A second run in the first one's folder finds the area there; both
    // are shown the folder as the second left it.
    rows.push_back({"tags_then_finds", {}, now_tagged, "", 0, tagged});
    rows.push_back(
        {"second_run_in_its_folder", {}, banner + crlf("LOCAL already tagged.\n"), "", 0, tagged});
    rows.back().run.in_previous_folder = true;

    for (smoke& s : rows) {
        if (s.run.files.empty() && !s.run.in_previous_folder) s.run.files = plain;
        if (s.run.tail.empty()) s.run.tail = " /mlocal";
    }
    return rows;
}

const std::vector<smoke>& rows() {
    static const std::vector<smoke> all = make_rows();
    return all;
}

bed the_bed() {
    bed b;
    b.missing = FREEDOS_MISSING;
    b.qemu = QEMU_I386;
    b.mcopy = MCOPY;
    b.floppy = FREEDOS_BED "/A.IMG";
    b.disk = FREEDOS_BED "/C.IMG";
    b.floppy_b = FREEDOS_BED "/B.IMG";
    b.errto = ERRTO_COM;
    b.break_state = BRKSTATE_COM;
    b.programs = {{"C:\\ZOREK16.COM", ZOREK16_COM}};
    return b;
}

struct batch {
    std::string problem;
    std::vector<dos_batch::result> results;
    std::vector<boot_record> boots;
    double seconds = 0;
};

// The one run of every row, shared by the tests.
const batch& the_batch() {
    static const batch all = [] {
        batch b;
        std::vector<job> jobs;
        for (const smoke& s : rows()) jobs.push_back(s.run);
        const auto start = std::chrono::steady_clock::now();
        b.problem = run_in_freedos(jobs, b.results, the_bed(), &b.boots);
        b.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return b;
    }();
    return all;
}

// The boot that ran job k, and where the job was among its jobs.
const boot_record* boot_of(size_t k, size_t* place = nullptr) {
    for (const boot_record& b : the_batch().boots)
        for (size_t j = 0; j < b.jobs.size(); ++j)
            if (b.jobs[j] == k) {
                if (place) *place = j;
                return &b;
            }
    return nullptr;
}

// The names of the files that differ, each with the first offset at which
// it does: whole files are too long to read in a failure.
std::string differences(const harness::files& got, const harness::files& want) {
    std::string d;
    for (const auto& [name, bytes] : want) {
        auto it = got.find(name);
        if (it == got.end()) {
            d += " " + name + " missing;";
            continue;
        }
        if (it->second == bytes) continue;
        size_t at = 0;
        while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
        d += " " + name + " differs from byte " + std::to_string(at) + ";";
    }
    for (const auto& [name, bytes] : got)
        if (want.count(name) == 0) d += " " + name + " is new;";
    return d;
}

// Today's ERRTO.COM takes the first option line of a job file for the
// program's path, and cannot run that; a line longer than 127 bytes it
// refuses before it can redirect anything.
bool launcher_without_options(const job& j, const dos_batch::result& r, const std::string& note) {
    return (j.lock || j.cmdline || j.dots) && r.status == -1 &&
           (r.err == "ERRTO: cannot run the program\r\n" || note == "ERRTO: bad job file\r\n");
}

class freedos : public testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        if (the_bed().missing.empty()) return;
        static bool said = false;
        if (!said)
            std::cout << "skipped: the FreeDOS test bed is missing: " << the_bed().missing
                      << std::endl;
        said = true;
        GTEST_SKIP() << the_bed().missing;
    }
};

using FreeDos = freedos;

TEST_P(FreeDos, Run) {
    const smoke& s = rows()[GetParam()];
    const dos_batch::result& r = the_batch().results[GetParam()];
    size_t place = 0;
    const boot_record* b = boot_of(GetParam(), &place);
    ASSERT_NE(b, nullptr);
    if (launcher_without_options(s.run, r, b->notes[place]))
        GTEST_SKIP() << "ERRTO.COM does not know the job file's option lines yet "
                        "(+LOCK, +CMDLINE, +DOTS)";
    if (b->hung) {
        // Reported, named, and not waited for: the boot of this job alone.
        ASSERT_TRUE(s.may_hang) << b->problem;
        EXPECT_EQ(b->jobs, std::vector<size_t>{GetParam()});
        EXPECT_NE(b->problem.find("hung, in job " + std::to_string(GetParam())), std::string::npos)
            << b->problem;
        EXPECT_EQ(r.status, -1);
        std::cout << s.title << ": its boot hung, as it does while ZOREK16.COM leaves a critical "
                  << "error to DOS, and was killed after " << b->seconds << " s" << std::endl;
        return;
    }
    EXPECT_EQ(b->problem, "");
    EXPECT_EQ(b->notes[place], "");
    EXPECT_EQ(r.out, s.out);
    EXPECT_EQ(r.err, s.err);
    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(differences(r.files, s.after), "");
    EXPECT_EQ(r.unlock, s.unlock);
    EXPECT_EQ(r.break_after, s.break_after);
}

INSTANTIATE_TEST_SUITE_P(smoke, FreeDos, testing::Range<size_t>(0, rows().size()),
                         [](const testing::TestParamInfo<size_t>& row) {
                             return std::string(rows()[row.param].title);
                         });

class Boots : public freedos {};

// Every boot ended by powering off, SHARE installed, or hung where a row
// may hang; a job that may raise a critical error had a boot of its own;
// the runner's answer holds the hung boots' reports and the notes of the
// jobs today's launcher cannot run, and is empty without them.
TEST_F(Boots, PoweredOffOrReportedAsHung) {
    const batch& all = the_batch();
    bool trouble = false;
    size_t jobs = 0;
    for (const boot_record& b : all.boots) {
        jobs += b.jobs.size();
        std::cout << "boot of " << b.jobs.size() << " job(s): " << b.seconds
                  << " s, silent at most " << b.longest_quiet << " s" << (b.hung ? ", hung" : "")
                  << std::endl;
        EXPECT_NE(b.console.find("SHARE installed."), std::string::npos) << b.console;
        for (size_t j = 0; j < b.jobs.size(); ++j) {
            const size_t k = b.jobs[j];
            if (rows()[k].run.own_boot || rows()[k].run.write_protected) {
                EXPECT_EQ(b.jobs.size(), 1u) << rows()[k].title;
            }
            if (rows()[k].run.in_previous_folder) {
                EXPECT_TRUE(j > 0 && b.jobs[j - 1] == k - 1) << rows()[k].title;
            }
        }
        if (b.hung) {
            EXPECT_EQ(b.qemu_status, -1);
            for (size_t k : b.jobs) EXPECT_TRUE(rows()[k].may_hang) << rows()[k].title;
            EXPECT_NE(all.problem.find(b.problem), std::string::npos) << all.problem;
            trouble = true;
        } else {
            EXPECT_EQ(b.qemu_status, 201) << b.console;
            EXPECT_EQ(b.problem, "");
        }
        for (size_t j = 0; j < b.jobs.size(); ++j) {
            if (b.notes[j].empty()) continue;
            trouble = true;
            const size_t k = b.jobs[j];
            EXPECT_TRUE(launcher_without_options(rows()[k].run, all.results[k], b.notes[j]))
                << rows()[k].title << ": " << b.notes[j];
            EXPECT_NE(all.problem.find("job " + std::to_string(k) + " wrote on the console: "),
                      std::string::npos)
                << all.problem;
        }
    }
    EXPECT_EQ(jobs, rows().size());
    EXPECT_EQ(all.problem.empty(), !trouble) << all.problem;
    std::cout << rows().size() << " jobs in " << all.boots.size() << " boots, " << all.seconds
              << " s in all" << std::endl;
}

// What the runner refuses before it boots anything.
TEST_F(Boots, RefusesWhatItCannotExpress) {
    struct refusal {
        const char* what;
        job run;
        const char* reason;
    };
    std::vector<refusal> cases = {
        {"long name", {}, "job 0: file MTAG.BBSX is no 8.3 DOS path in capitals"},
        {"small letters", {}, "job 0: file mtag.bbs is no 8.3 DOS path in capitals"},
        {"typed with CMDLINE",
         {},
         "job 0: a typed line gets CMDLINE from the shell, not from the job"},
        {"typed with a lock",
         {},
         "job 0: a typed line has no launcher to hold a lock or fill memory"},
        {"typed line end", {}, "job 0: a typed line holds a line end"},
        {"no folder before", {}, "job 0: there is no job before whose folder it could run in"},
    };
    cases[0].run.files = {{"MTAG.BBSX", ""}};
    cases[1].run.files = {{"mtag.bbs", ""}};
    cases[2].run.typed = true;
    cases[2].run.cmdline = "C:\\ZOREK16.COM";
    cases[3].run.typed = true;
    cases[3].run.lock = job::range{"MTAG.BBS", 0, 1};
    cases[4].run.typed = true;
    cases[4].run.tail = " /mlocal\r\nDEL MTAG.BBS";
    cases[5].run.in_previous_folder = true;
    for (const refusal& c : cases) {
        std::vector<dos_batch::result> results;
        std::vector<boot_record> boots;
        EXPECT_EQ(run_in_freedos({c.run}, results, the_bed(), &boots), c.reason) << c.what;
        EXPECT_TRUE(boots.empty()) << c.what;
    }
}

}  // namespace
