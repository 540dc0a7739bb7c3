// What the tests' own OS/2 programs (HOLD.EXE, LOCKS.EXE) share: their
// entry, the system calling convention's os2_start as ZOREK.EXE's start-up
// has it, their arguments split as ZOREK.EXE splits its own, and their end.
#ifndef ZOREK_TESTS_OS2_TEST_IMAGE_H
#define ZOREK_TESTS_OS2_TEST_IMAGE_H

#include <stdint.h>

#include "os2/doscalls.h"
#include "shared/command_line.h"

extern "C" [[noreturn, gnu::used]] void ZOREK_SYSTEM_CALL os2_start(uint32_t module,
                                                                    uint32_t reserved,
                                                                    const char* environment,
                                                                    char* command_line);

namespace test_image {

// The arguments behind the program's name in the command line OS/2 hands
// over (the name, NUL, the arguments, NUL), into at most max; their count.
inline int arguments_of(char* command_line, char** arguments, int max) {
    char* text = command_line;
    while (*text != 0) ++text;
    ++text;
    int length = 0;
    while (text[length] != 0) ++length;
    return sys::split_command_line(text, length, sys::join_quoted, arguments, max);
}

[[noreturn]] inline void end(uint32_t status) {
    for (;;) os2::DosExit(os2::EXIT_PROCESS, status);
}

}  // namespace test_image

#endif
