// LOCKHOLD.EXE PATH OFFSET LENGTH: a Windows process that holds an exclusive
// lock on a range of a file, taken with LockFileEx as zorek.exe takes its
// own, says "locked" once it has it, and keeps it until its standard input
// ends.  With it the tests see a Windows lock keep the other builds' runs
// out; the harness's lock holder is the POSIX side of the same.  Ends with
// 3 when the file does not open, 4 when the lock is not granted.
#include "platform.h"
#include "shared/binding.h"
#include "string_routines.h"
#include "win32/kernel32.h"
#include "zorek.h"

namespace {

win32::DWORD number(const char* text) {
    win32::DWORD n = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        n = n * 10 + static_cast<win32::DWORD>(*text - '0');
    return n;
}

}  // namespace

int zorek_run(int argc, char** argv) {
    if (argc != 4) return 2;
    win32::HANDLE file = win32::CreateFileA(argv[1], win32::GENERIC_READ | win32::GENERIC_WRITE,
                                            win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, 0,
                                            win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, 0);
    if (file == win32::invalid_handle()) return 3;
    win32::OVERLAPPED at = {};
    at.Offset = number(argv[2]);
    if (!win32::LockFileEx(file, win32::LOCKFILE_EXCLUSIVE_LOCK | win32::LOCKFILE_FAIL_IMMEDIATELY,
                           0, number(argv[3]), 0, &at))
        return 4;
    const char said[] = "locked\n";
    sys::console_write(sys::standard_output, said, static_cast<int>(strlen(said)));
    sys::console_flush();
    char c;
    win32::DWORD got = 0;
    win32::HANDLE in = win32::GetStdHandle(win32::STD_INPUT_HANDLE);
    while (win32::ReadFile(in, &c, 1, &got, 0) && got == 1) {
    }
    return 0;
}
