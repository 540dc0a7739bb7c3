// One DOS program run as a job of a batch, and what came of it: what every
// runner of DOS programs (DOSBox, FreeDOS under qemu) takes and gives back,
// so that the same jobs can run on each and be compared.
#ifndef ZOREK_TESTS_DOS_DOS_BATCH_H
#define ZOREK_TESTS_DOS_DOS_BATCH_H

#include <stdint.h>

#include <optional>
#include <string>

#include "harness.h"

namespace dos_batch {

struct job {
    std::string program = "C:\\ZOREK16.COM";  // as DOS names it
    // The command tail as the program gets it, leading blank included; a
    // longer one than 126 bytes goes as 126 bytes and the length byte 7Fh.
    std::string tail;
    std::optional<std::string> cmdline;  // CMDLINE for the run; none: absent
    // The run's current folder before the run; a key "a/b" is in a
    // subfolder, "../NAME" in its parent folder (private to the job).
    harness::files files;
    bool merged = false;               // standard error into standard output's file
    std::optional<bool> break_before;  // BREAK set on or off before the run, shown after
    struct range {
        std::string file;
        uint32_t offset, length;
    };
    std::optional<range> lock;     // held by another program during the run
    bool dots = false;             // the memory the program is loaded into filled with '.' first
    bool write_protected = false;  // the run's folder on a write-protected disk
    // The line run from the batch file itself, as typed: the shell makes the
    // tail (and CMDLINE for a long line); no launcher.
    bool typed = false;
    bool own_boot = false;            // may raise a critical error: a boot of its own
    bool in_previous_folder = false;  // a second run, in the folder of the job before
};

struct result {
    int status = -1;          // -1: none recorded
    std::string out, err;     // err: "" when merged
    std::string break_after;  // the BREAK state shown after, if asked
    std::string unlock;       // the launcher's unlock line, if the job held a lock
    harness::files files;     // the run's folder (and parent) afterwards, same keys
};

}  // namespace dos_batch

#endif
