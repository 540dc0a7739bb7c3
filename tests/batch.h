// Batch runners: hosts that start slowly (DOSBox, FreeDOS under qemu) run
// every case of their program under test at once, in as few starts as they
// can, and hand back each case's runs.
//
// CTest runs each case as a process of its own, so the batch runs first, in
// the test <program>_batch (this binary with --run-batch <program>), which
// the cases need as a fixture; it leaves the results in a file of the build
// tree, stamped with what was run (the cases and the program's file).  A
// case's test reads its runs from there; where the file is missing or its
// stamp is not this binary's batch (the binary run by hand, a program built
// since), the test's process runs the batch itself, once.
#ifndef ZOREK_TESTS_BATCH_H
#define ZOREK_TESTS_BATCH_H

#include <string>
#include <vector>

#include "cases.h"

namespace harness {

// A batch runner is given the cases that runs() gives its program (by their
// traits alone) and sets up every one of them.
struct batch_runner {
    // Runs the cases of the program, each once, and twice where it asks for
    // a second run: "" and the runs of each case in order, or the reason it
    // could not.
    std::string (*run)(const program& p, const std::vector<const test_case*>& cases,
                       std::vector<std::vector<finished>>& runs);
};

void register_batch_runner(const std::string& runner, batch_runner r);

struct batch_registration {
    batch_registration(const char* runner, batch_runner r) { register_batch_runner(runner, r); }
};

// The runs of one case of a batch program, from its batch.
std::vector<finished> batch_runs(const program& p, const std::string& table, const test_case& c);

// --run-batch: runs the batch of the program under test and keeps its
// results for the cases' tests.  Its exit status: 0, or 1 with the reason.
int run_batch_main(const std::string& name);

}  // namespace harness

#endif
