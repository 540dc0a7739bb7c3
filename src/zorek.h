// The tagging run, as the platform's start-up calls it.
#ifndef ZOREK_ZOREK_H
#define ZOREK_ZOREK_H

// One whole run: argv[0] is the program's own path and is not examined.
// Returns the exit status (0, 1 or 2) when the run gets as far as an
// outcome of the tagging; an early failure ends the process itself, through
// sys::exit_process().
int zorek_run(int argc, char** argv);

#endif
