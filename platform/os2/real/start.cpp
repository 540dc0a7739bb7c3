// Start-up of ZOREK.EXE.  OS/2 calls the entry point as a function of the
// system calling convention, with the module handle, a reserved word, the
// environment and the command line; it clears bss and gives a stack of the
// size make_lx asked for.  The command line is the program's name, a NUL,
// the argument text and a NUL.  The start-up splits the text in place by
// the OS/2 rule, hands zorek_run() the program name and the arguments, and
// ends the process with its result.
#include <stdint.h>

#include "os2/doscalls.h"
#include "platform.h"
#include "shared/command_line.h"
#include "string_routines.h"
#include "zorek.h"

extern "C" {

// The entry point, which make_lx finds as the ELF image's entry.
[[noreturn, gnu::used]] void ZOREK_SYSTEM_CALL os2_start(uint32_t module, uint32_t reserved,
                                                         const char* environment,
                                                         char* command_line);
}

namespace {

// argv[0], the arguments and the null.  The command line lies in one segment
// of at most 64 KiB with the program's name and two NULs, and every argument
// begins with a byte of its own (a letter or the quote that opens it): one
// entry for each byte of the segment leaves the splitter none to drop.
char* arguments[65536 + 2];

}  // namespace

extern "C" void ZOREK_SYSTEM_CALL os2_start(uint32_t, uint32_t, const char*, char* command_line) {
    arguments[0] = command_line;
    char* text = command_line + strlen(command_line) + 1;
    const int max_args = static_cast<int>(sizeof arguments / sizeof arguments[0]) - 2;
    // The null behind the last argument is the zero that bss gave the array.
    int argc = 1 + sys::split_command_line(text, static_cast<int>(strlen(text)), sys::join_quoted,
                                           arguments + 1, max_args);
    sys::exit_process(zorek_run(argc, arguments));
}
