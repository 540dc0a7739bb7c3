// The runs of ZOREK16.COM (or a test program of the DOS disk) that a DOS
// host makes in a batch, and what each leaves: the common ground of the
// DOSBox and FreeDOS runners, and the one mapping from a case of the tables
// to such a run.
#ifndef ZOREK_TESTS_DOS_DOS_BATCH_H
#define ZOREK_TESTS_DOS_DOS_BATCH_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "cases.h"

namespace dos_batch {

struct job {
    std::string program = "C:\\ZOREK16.COM";  // as DOS names it
    // The command tail as the program gets it, leading blank included;
    // over 126 bytes: the first 126 and the length byte 7Fh.
    std::string tail;
    std::optional<std::string> cmdline;  // CMDLINE for the run; none: absent
    // The run's current folder before the run; a key "a/b" is in a
    // subfolder, "../NAME" in its parent folder (the job's own).
    harness::files files;
    bool merged = false;               // standard error into standard output's file
    std::optional<bool> break_before;  // BREAK set on or off before the run, shown after
    struct range {
        std::string file;
        uint32_t offset, length;
    };
    std::optional<range> lock;        // held by another program during the run
    bool dots = false;                // memory filled with '.' first
    bool write_protected = false;     // the run's folder on a write-protected disk
    bool typed = false;               // run from the batch file's own line, no launcher
    bool own_boot = false;            // may raise a critical error or hang: a start of its own
    bool in_previous_folder = false;  // a second run, in the folder of the job before
    bool calls = false;               // the program's calls of interrupt 21h noted
};

struct result {
    int status = -1;  // -1: none recorded
    std::string out, err;
    std::string break_after;  // the BREAK state shown after, if asked
    std::string unlock;       // the launcher's unlock line, if a lock was held
    harness::files files;     // the run's folder (and parent) afterwards, same keys
    // The launcher's notes of the program's calls, where the job asked for
    // them: the file of ERRTO's +CALLS (tests/dos/errto.cpp), "" if none.
    std::optional<std::string> calls;
};

// A job's folder on a host's disk, as both hosts lay it out: \Jn holds the
// run's current folder W and, beside it, the files of its parent.
//   read_file    a file's bytes, or none
//   write_file   the bytes into a file, its folders made
//   files_of     the files under \Jn, by the job's keys ("a/b", "../NAME")
std::optional<std::string> read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
harness::files files_of(const std::string& job_folder);

// The n that names job k of a host's start in its files (DOSBox's \Jn and
// \R\On, FreeDOS's \Jn and \R\n\O): k in three digits, from 000.
std::string three_digits(size_t k);

// The runs that make a case: one, or two where it asks for a second run.
// Only cases a DOS host can set up come here (their traits say so); any
// other is an error.
std::vector<job> jobs_of(const harness::test_case& c);

// The calls on the tag file among the launcher's notes of a run: the
// program's first read/write open (3Dh) and, from there to its close, the
// calls that take the handle it gave in BX, one a line:
//   open 42h            the open's mode byte
//   device information  4400h
//   read N, write N     N bytes asked for
//   seek N              to offset N from the start (from here, from the end)
//   lock N L, unlock N L
//   commit              68h
//   close
// followed by " -> " and the answer: the count read or written, the new
// offset, "file" or "device", else "ok"; "error E" where DOS set the
// carry; "none" where the call did not come back.  Another call on the
// handle shows its AX ("call 4401h"); a line of the notes that is no call
// goes into the list as it is.  No open: an empty list.
std::string calls_on_tag_file(const std::string& notes);

// The case's runs as the harness checks them, from the results of its jobs;
// with the calls on the tag file as the file harness::dos_calls_file where
// they were noted.
harness::finished finished_of(const result& r);

// Every case's jobs in order, run by the host's own batch function, and
// the results handed back case by case: the run function of a batch runner.
// The host function gives a result for every job and "" or what went wrong;
// a job it could not finish has status -1, and its case fails with that.
using host_batch = std::string (*)(const std::vector<job>& jobs, std::vector<result>& results);
std::string run_cases(host_batch run, const std::vector<const harness::test_case*>& cases,
                      std::vector<std::vector<harness::finished>>& runs);

}  // namespace dos_batch

#endif
