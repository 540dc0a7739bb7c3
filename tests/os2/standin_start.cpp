// The start of an OS/2 test program (tests/os2/*.cpp, entered at os2_start)
// built as a program of this machine on the OS/2 stand-in: the environment
// and the command line as OS/2 lays them out (the program's name, NUL, the
// arguments as one string, NUL, NUL), the arguments joined by blanks, so
// that each must be one word.  The environment is left empty.
#include <signal.h>
#include <stdint.h>

#include <string>

#include "os2/doscalls.h"

extern "C" [[noreturn]] void ZOREK_SYSTEM_CALL os2_start(uint32_t module, uint32_t reserved,
                                                         const char* environment,
                                                         char* command_line);

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::string line = argv[0];
    line.push_back('\0');
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line.push_back(' ');
        line += argv[i];
    }
    line.push_back('\0');
    line.push_back('\0');
    static const char environment[2] = {0, 0};
    os2_start(0x0c12, 0, environment, &line[0]);
}
