// The batch runner dosbox: every case of ZOREK16.COM under DOSBox, in one
// start of it (about a second).  A batch file goes into each run's folder
// and has the launcher ERRTO.COM start the program with the run's command
// tail (and CMDLINE, where the case sets one), standard error in a file of
// its own or in standard output's, and the exit status written down; a
// case that sets BREAK has BRKSTATE.COM set it before the run and show it
// after; a case that asks for the program's calls has ERRTO note them.
// DOSBox's DOS lives in the emulator: it has no file sharing
// support (every lock answers invalid function) and is no DOS kernel; the
// FreeDOS runner is the real DOS (tests/dos/README.md).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch.h"
#include "dos/dos_batch.h"
#include "harness.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

using dos_batch::files_of;
using dos_batch::job;
using dos_batch::read_file;
using dos_batch::result;

void write_file(const fs::path& p, const std::string& bytes) {
    dos_batch::write_file(p.string(), bytes);
}

std::string run_in_dosbox(const std::vector<job>& jobs, std::vector<result>& results) {
    const std::string dosbox = harness::find_on_path("dosbox");
    if (dosbox.empty()) return "dosbox not found on PATH";
    harness::scratch_dir work;
    const fs::path root = work.path(), drive = root / "c";
    fs::create_directories(drive / "R");
    fs::create_directories(drive / "BIN");
    fs::copy_file(ZOREK16_COM, drive / "ZOREK16.COM");
    fs::copy_file(ERRTO_COM, drive / "ERRTO.COM");
    fs::copy_file(ARGV_COM, drive / "BIN" / "ARGV.COM");
    fs::copy_file(BRKSTATE_COM, drive / "BIN" / "BRKSTATE.COM");

    // A longer environment than DOSBox starts with, for the start-up to
    // find the program's path behind.
    std::string batch = "SET ZOREKA=" + std::string(100, 'a') + "\r\nSET ZOREKB=b\r\n";
    std::vector<std::string> folder(jobs.size());
    for (size_t k = 0; k < jobs.size(); ++k) {
        const job& j = jobs[k];
        const std::string n = dos_batch::three_digits(k);
        folder[k] = j.in_previous_folder && k > 0 ? folder[k - 1] : "J" + n;
        for (const auto& [name, bytes] : j.files) {
            if (name.rfind("../", 0) == 0)
                write_file(drive / folder[k] / name.substr(3), bytes);
            else
                write_file(drive / folder[k] / "W" / name, bytes);
        }
        fs::create_directories(drive / folder[k] / "W");
        std::string job_file = (j.merged ? "=" : "C:\\R\\E" + n) + "\r\nC:\\R\\S" + n + "\r\n";
        if (j.cmdline) job_file += "+CMDLINE=" + *j.cmdline + "\r\n";
        if (j.dots) job_file += "+DOTS\r\n";
        if (j.calls) job_file += "+CALLS C:\\R\\C" + n + "\r\n";
        job_file += j.program + "\r\n" + j.tail;
        write_file(drive / "R" / ("J" + n), job_file);
        if (j.break_before)
            batch += std::string("C:\\BIN\\BRKSTATE.COM ") + (*j.break_before ? "ON" : "OFF") +
                     " >NUL\r\n";
        batch +=
            "CD \\" + folder[k] + "\\W\r\nC:\\ERRTO.COM >C:\\R\\O" + n + " C:\\R\\J" + n + "\r\n";
        if (j.break_before) batch += "C:\\BIN\\BRKSTATE.COM >C:\\R\\B" + n + "\r\n";
    }
    batch += "CD \\\r\n";
    write_file(drive / "RUN.BAT", batch);
    // Headless and fast; a 386, so that an instruction of a later processor
    // stops the run (DOSBox then hangs until the time-out below).
    write_file(root / "dosbox.conf",
               "[sdl]\nfullscreen=false\noutput=surface\n"
               "[cpu]\ncore=dynamic\ncputype=386\ncycles=fixed 300000\n"
               "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
               "[midi]\nmpu401=none\nmididevice=none\n"
               "[serial]\nserial1=disabled\nserial2=disabled\n"
               "[dos]\nems=false\numb=false\n");

    const std::string log = (root / "dosbox.log").string();
    process::setup s;
    const std::string conf = (root / "dosbox.conf").string(), mount = "mount c " + drive.string();
    s.argv = {dosbox, "-conf", conf, "-c", mount, "-c", "c:", "-c", "call RUN.BAT", "-c", "exit"};
    // DOSBox writes no settings of its own into the real home directory.
    s.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + root.string(),
             "PATH=/usr/bin:/bin"};
    s.out = process::write_to(log);
    s.err = process::as_output();
    s.time_limit = 120;
    process::child c = process::start(s);
    const process::ending e = process::wait(c);
    // DOSBox ends with status 0 whatever its programs did.
    if (e.status != 0) {
        const std::string why = e.timed_out          ? "killed after 120 s"
                                : !e.problem.empty() ? e.problem
                                                     : "status " + std::to_string(e.status);
        return "dosbox did not finish (" + why + "): " + read_file(log).value_or("");
    }

    results.assign(jobs.size(), result());
    for (size_t k = 0; k < jobs.size(); ++k) {
        const std::string n = dos_batch::three_digits(k);
        result& r = results[k];
        const fs::path results = drive / "R";
        r.out = read_file((results / ("O" + n)).string()).value_or("");
        r.err = read_file((results / ("E" + n)).string()).value_or("");
        if (auto s = read_file((results / ("S" + n)).string())) r.status = std::stoi(*s);
        r.break_after = read_file((results / ("B" + n)).string()).value_or("");
        if (jobs[k].calls) r.calls = read_file((results / ("C" + n)).string()).value_or("");
        // The folders are read after the batch: a first run whose folder a
        // second run used again is shown the files as the second left them.
        r.files = files_of((drive / folder[k]).string());
    }
    return "";
}

std::string dosbox_run(const harness::program&, const std::vector<const harness::test_case*>& cases,
                       std::vector<std::vector<harness::finished>>& runs) {
    return dos_batch::run_cases(run_in_dosbox, cases, runs);
}

const harness::batch_registration dosbox_runner("dosbox", {dosbox_run});

}  // namespace
