// RAWRUN.EXE PROGRAM LINE: starts PROGRAM with LINE as its command line,
// byte for byte, as CreateProcessA hands it over (a BBS's door launcher may
// begin it with a blank, or leave the program's name out), with this
// process's standard handles, and ends with the program's exit status.
// Wine, given arguments, always makes the line itself, with the program's
// name first; this is how a test gives zorek.exe a line of its own.  Ends
// with 100 when the arguments are not two, 101 when the program does not
// start.
#include "platform.h"
#include "string_routines.h"
#include "win32/kernel32.h"
#include "zorek.h"

namespace {

// The services of KERNEL32.dll that only this program calls, with their
// 32-bit layouts.
struct startup_info {
    win32::DWORD cb;
    char* reserved;
    char* desktop;
    char* title;
    win32::DWORD x, y, x_size, y_size, x_count_chars, y_count_chars, fill_attribute;
    win32::DWORD flags;
    unsigned short show_window, reserved2_size;
    unsigned char* reserved2;
    win32::HANDLE std_input, std_output, std_error;
};

struct process_information {
    win32::HANDLE process, thread;
    win32::DWORD process_id, thread_id;
};

const win32::DWORD STARTF_USESTDHANDLES = 0x00000100;
const win32::DWORD INFINITE = 0xFFFFFFFF;

extern "C" {
__declspec(dllimport) win32::BOOL
    __stdcall CreateProcessA(const char* application, char* command_line, void* process_security,
                             void* thread_security, win32::BOOL inherit_handles,
                             win32::DWORD creation_flags, void* environment, const char* directory,
                             startup_info* startup, process_information* information);
__declspec(dllimport) win32::DWORD
    __stdcall WaitForSingleObject(win32::HANDLE object, win32::DWORD milliseconds);
__declspec(dllimport) win32::BOOL
    __stdcall GetExitCodeProcess(win32::HANDLE process, win32::DWORD* status);
}

char line[32768];

}  // namespace

int zorek_run(int argc, char** argv) {
    if (argc != 3) return 100;
    const size_t length = strlen(argv[2]);
    if (length >= sizeof line) return 100;
    memcpy(line, argv[2], length + 1);  // CreateProcessA may write into the line
    startup_info startup = {};
    startup.cb = sizeof startup;
    startup.flags = STARTF_USESTDHANDLES;
    startup.std_input = win32::GetStdHandle(win32::STD_INPUT_HANDLE);
    startup.std_output = win32::GetStdHandle(win32::STD_OUTPUT_HANDLE);
    startup.std_error = win32::GetStdHandle(win32::STD_ERROR_HANDLE);
    process_information started = {};
    if (!CreateProcessA(argv[1], line, 0, 0, 1, 0, 0, 0, &startup, &started)) return 101;
    WaitForSingleObject(started.process, INFINITE);
    win32::DWORD status = 101;
    GetExitCodeProcess(started.process, &status);
    return static_cast<int>(status);
}
