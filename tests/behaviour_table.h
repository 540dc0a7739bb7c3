// The behaviour table: every outcome of a run, as a user sees it, with the
// files made byte by byte.  Run against every build of the tool by
// run_behaviour.cpp, and, where DOS can express a row, against ZOREK16.COM
// under DOSBox by dos/run_dosbox.cpp.
#ifndef ZOREK_TESTS_BEHAVIOUR_TABLE_H
#define ZOREK_TESTS_BEHAVIOUR_TABLE_H

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace behaviour {

struct row {
    const char* title;
    std::vector<std::string> args;
    harness::files files;  // the directory before the run
    std::string out;       // standard output after the banner, '\n' line ends
    std::string err;
    int status;
    harness::files after;  // the files the run changes, whole
    unsigned needs = 0;    // the traits a program must have for the row
};
void PrintTo(const row& r, std::ostream* os);

const std::vector<row>& table();

}  // namespace behaviour

#endif
