// DOS programs run as batches under a real DOS kernel: the FreeDOS test bed
// (tests/freedos/README.md), booted headless in qemu with SHARE loaded.
//
// The jobs are shared out among boots: those that may raise a critical
// error (own_boot, write_protected) get a boot each, since SHARE breaks for
// the rest of a boot after the first one; the others run in order, many to
// a boot, from one batch file.  A run in the folder of the job before
// (in_previous_folder) goes into that job's boot, right after it.  Boots run several at once, each
// watched: a boot whose console stays quiet too long, or that runs too long, is killed and reported
// by its jobs, never waited for.
#ifndef ZOREK_TESTS_FREEDOS_FREEDOS_H
#define ZOREK_TESTS_FREEDOS_FREEDOS_H

#include <string>
#include <utility>
#include <vector>

#include "dos/dos_batch.h"

// Where the test bed is and how it runs.  The images are the build tree's
// (tests/freedos/test_bed.cmake); none of them is written.
struct bed {
    std::string missing;      // why the bed cannot run; "" when it can
    std::string qemu;         // qemu-system-i386
    std::string mcopy;        // mtools' mcopy
    std::string floppy;       // the boot floppy, drive A:, attached read-only
    std::string disk;         // an empty FAT16 hard disk, its partition at 1 MiB: drive C:
    std::string floppy_b;     // an empty 1.44 MB floppy, drive B: of write-protected jobs
    std::string errto;        // ERRTO.COM, the launcher, put at C:\ERRTO.COM
    std::string break_state;  // BRKSTATE.COM, put at C:\BIN\BRKSTATE.COM
    // The programs the jobs run: each DOS path on drive C: and its file here.
    std::vector<std::pair<std::string, std::string>> programs;
    unsigned parallel = 0;  // boots at once; 0: one per processor, at most 8
    // Of the jobs that share boots, how many a boot; 0: shared out evenly
    // among the boots that run at once, at most 40 a boot.
    unsigned jobs_per_boot = 0;
    double quiet_seconds = 5;   // a console silent this long: the boot hangs
    double boot_seconds = 300;  // the most any boot may take
};

// What became of one boot, for a report or a test of the bed itself.
struct boot_record {
    std::vector<size_t> jobs;  // indices into the jobs given
    double seconds = 0;        // from qemu's start to its end
    double longest_quiet = 0;  // the longest the console was silent before its end
    bool hung = false;         // killed by the watch
    int qemu_status = -1;      // qemu's exit status, -1 if killed
    std::string console;       // everything the boot wrote on COM1
    std::string problem;       // what went wrong with the boot; "" if nothing did
    // For each of its jobs run through the launcher, what reached the
    // console during the run, which the launcher keeps out of it: "", or
    // the launcher's own trouble or DOS's.
    std::vector<std::string> notes;
};

// What a job asks that this bed cannot do (a name that is no 8.3 DOS name
// in capitals, a line end in a line, a typed line with a lock), or "".
std::string freedos_job_problem(const dos_batch::job& j);

// Runs the jobs; "" or the reason it could not (the bed missing, a job it
// cannot express, a boot that hung, naming the jobs of that boot; a job's
// note).  Results
// in job order; a job that did not finish has status -1.
std::string run_in_freedos(const std::vector<dos_batch::job>& jobs,
                           std::vector<dos_batch::result>& results, const bed& where,
                           std::vector<boot_record>* boots = nullptr);

#endif
