// The tagging run, as the platform's start-up calls it.
#ifndef ZOREK_ZOREK_H
#define ZOREK_ZOREK_H

// One whole run: argv[0] is the program's own path and is not examined.
// Returns the exit status (0, 1 or 2) when the run gets as far as an
// outcome of the tagging; an early failure ends the process itself, through
// sys::exit_process().
int zorek_run(int argc, char** argv);

// The run of a command line that the system cut short, where no whole copy
// of it can be had (DOS: a command tail of 126 characters): it is refused
// as a value too long, after the banner, with argument as the refusal's
// text, and the status (2) is returned.  A start-up that can be handed such
// a line calls this instead of zorek_run().
int zorek_refuse_cut_line(const char* argument);

#endif
