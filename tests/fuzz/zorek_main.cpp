// The tool's own main(), renamed so that the fuzz target can call it once
// for every input.
#define main zorek_main
#include "../../src/zorek.cpp"
