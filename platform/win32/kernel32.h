// The few KERNEL32 services the Windows binding and its start-up call,
// declared here with the types and values they have on 32-bit Windows.
// Every function is __stdcall and imported from KERNEL32.dll.
#ifndef ZOREK_PLATFORM_WIN32_KERNEL32_H
#define ZOREK_PLATFORM_WIN32_KERNEL32_H

#include <stdint.h>

namespace win32 {

typedef void* HANDLE;
typedef unsigned long DWORD;  // 32 bits on Windows
typedef long LONG;
typedef unsigned int UINT;
typedef int BOOL;

// What LockFileEx and UnlockFileEx take the range's start from; the other
// members matter only to asynchronous handles, which the tool never opens.
struct OVERLAPPED {
    uintptr_t Internal;
    uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

const DWORD GENERIC_READ = 0x80000000;
const DWORD GENERIC_WRITE = 0x40000000;
const DWORD FILE_SHARE_READ = 0x00000001;
const DWORD FILE_SHARE_WRITE = 0x00000002;
const DWORD OPEN_EXISTING = 3;
const DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

const DWORD FILE_TYPE_UNKNOWN = 0x0000;
const DWORD FILE_TYPE_DISK = 0x0001;
const DWORD FILE_TYPE_CHAR = 0x0002;

const DWORD FILE_BEGIN = 0;
const DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

const DWORD LOCKFILE_FAIL_IMMEDIATELY = 0x00000001;
const DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x00000002;

const DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
const DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
const DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

const DWORD ERROR_INVALID_FUNCTION = 1;
const DWORD ERROR_LOCK_VIOLATION = 33;
const DWORD ERROR_NOT_SUPPORTED = 50;

inline HANDLE invalid_handle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

extern "C" {
__declspec(dllimport) HANDLE
    __stdcall CreateFileA(const char* name, DWORD access, DWORD share, void* security,
                          DWORD disposition, DWORD attributes, HANDLE template_file);
__declspec(dllimport) DWORD __stdcall GetFileType(HANDLE file);
__declspec(dllimport) BOOL __stdcall ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* actual,
                                              OVERLAPPED* overlapped);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE file, const void* buffer, DWORD count,
                                               DWORD* actual, OVERLAPPED* overlapped);
__declspec(dllimport) DWORD
    __stdcall SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
__declspec(dllimport) BOOL
    __stdcall LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD length_low,
                         DWORD length_high, OVERLAPPED* overlapped);
__declspec(dllimport) BOOL __stdcall UnlockFileEx(HANDLE file, DWORD reserved, DWORD length_low,
                                                  DWORD length_high, OVERLAPPED* overlapped);
__declspec(dllimport) BOOL __stdcall FlushFileBuffers(HANDLE file);
__declspec(dllimport) BOOL __stdcall CloseHandle(HANDLE object);
__declspec(dllimport) DWORD __stdcall GetLastError();
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD which);
__declspec(dllimport) char* __stdcall GetCommandLineA();
// A console control handler gets CTRL_C_EVENT, CTRL_BREAK_EVENT,
// CTRL_CLOSE_EVENT, ... on a thread of its own; FALSE passes the event to
// the next handler, the last of which ends the process.
typedef BOOL(__stdcall* PHANDLER_ROUTINE)(DWORD event);
__declspec(dllimport) BOOL __stdcall SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
__declspec(dllimport) void __stdcall Sleep(DWORD milliseconds);
[[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(UINT status);
}

}  // namespace win32

#endif
