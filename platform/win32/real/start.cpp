// Start-up of zorek.exe, which links no C runtime.  Windows enters at the
// image's entry point with nothing a program may rely on but the stack; the
// command line comes from GetCommandLineA, whole, program name included, and
// is split by the rules the C runtimes use: the program name up to the first
// blank or tab outside quotes, the arguments with the backslash rule.  The start-up
// hands the run the arguments and ends the process with its result.
#include "platform.h"
#include "shared/command_line.h"
#include "string_routines.h"
#include "win32/kernel32.h"
#include "win32/win32.h"
#include "zorek.h"

// The image's entry point (the link names it).
extern "C" [[noreturn]] void zorek_start();

namespace {

// A Windows command line has at most 32767 characters; the copy split in
// place has room for them and a NUL.  An argument takes two characters at
// least (one and a blank, or the two quotes of an empty one), the last one
// fewer: one pointer for every two characters and one more, and the null.
const int line_room = 32768;
char line[line_room];
char* arguments[line_room / 2 + 1];

}  // namespace

void zorek_start() {
    sys::take_console_streams();
    const char* given = win32::GetCommandLineA();
    size_t length = strlen(given);
    if (length > line_room - 1) length = line_room - 1;
    memcpy(line, given, length);
    const int max_args = static_cast<int>(sizeof arguments / sizeof arguments[0]) - 2;
    arguments[0] = line;
    const int rest = sys::split_program_name(line, static_cast<int>(length));
    // The null behind the last argument is the zero .bss gave the array.
    int argc = 1 + sys::split_command_line(line + rest, static_cast<int>(length) - rest,
                                           sys::count_backslashes, arguments + 1, max_args);
    sys::exit_process(zorek_run(argc, arguments));
}
