// ENTRY.EXE: what a program finds on its stack at the entry, written out.
// Given the module handle, a reserved word, the environment and the command
// line, it writes a line for each promise the entry keeps (a module
// handle, the reserved word 0, the environment at the start of its 64 KiB
// segment, the command line right behind the environment's closing NUL),
// then the environment and the command line as they lie, up to and
// including the command line's closing NULs, and returns 7 from the entry,
// which must end the process with status 7.
#include <stdint.h>

#include "os2/doscalls.h"

extern "C" [[gnu::used]] uint32_t ZOREK_SYSTEM_CALL os2_start(uint32_t module, uint32_t reserved,
                                                              const char* environment,
                                                              const char* command_line);

namespace {

void say(const char* text, uint32_t length) {
    os2::ULONG written = 0;
    os2::DosWrite(1, text, length, &written);
}

template <uint32_t n>
void say(const char (&text)[n]) {
    say(text, n - 1);
}

// The bytes from text up to the end of a list of NUL-ended strings that an
// empty one closes, that NUL included.
uint32_t list_length(const char* text) {
    uint32_t at = 0;
    while (text[at] != 0)
        while (text[at++] != 0) {
        }
    return at + 1;
}

}  // namespace

extern "C" uint32_t ZOREK_SYSTEM_CALL os2_start(uint32_t module, uint32_t reserved,
                                                const char* environment, const char* command_line) {
    const uint32_t environment_bytes = list_length(environment);
    if (module != 0) say("a module handle\r\n");
    if (reserved == 0) say("the reserved word 0\r\n");
    if ((reinterpret_cast<uintptr_t>(environment) & 0xFFFF) == 0)
        say("the environment at the start of its segment\r\n");
    if (command_line == environment + environment_bytes)
        say("the command line behind the environment\r\n");
    // The name and the arguments, each ended by a NUL, and the closing NUL.
    uint32_t line_bytes = 0;
    while (command_line[line_bytes++] != 0) {
    }
    while (command_line[line_bytes++] != 0) {
    }
    say(environment, environment_bytes + line_bytes + 1);
    return 7;
}
