// The behaviour table: every outcome of a run, as a user sees it, with the
// files made byte by byte; each row a test of every program under test that
// can express it (run_behaviour.cpp).
#ifndef ZOREK_TESTS_BEHAVIOUR_TABLE_H
#define ZOREK_TESTS_BEHAVIOUR_TABLE_H

#include <vector>

#include "cases.h"

namespace behaviour {

const std::vector<harness::test_case>& table();

}  // namespace behaviour

#endif
