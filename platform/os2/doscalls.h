// The eleven OS/2 control-program services zorek calls, declared from what
// they do: just the types, constants and error codes the OS/2 binding and
// its stand-in use.  On OS/2 these are entry points of DOSCALLS and use the
// system calling convention (platform/os2/real/imports.cpp imports them by
// ordinal); the tests' host build binds them to the stand-in in
// platform/standin/doscalls.cpp.
#ifndef ZOREK_OS2_DOSCALLS_H
#define ZOREK_OS2_DOSCALLS_H

#include <stdint.h>

// The system calling convention: arguments pushed from right to left, the
// caller removes them, the result in EAX, EBX, ESI, EDI and EBP kept.  On a
// 32-bit x86 build that is the C convention, whatever the options say about
// the program's own functions (ZOREK.EXE passes arguments in registers).
#if defined(__OS2__)
#define ZOREK_SYSTEM_CALL _System
#elif defined(__i386__) && defined(__GNUC__)
#define ZOREK_SYSTEM_CALL __attribute__((cdecl, regparm(0)))
#else
#define ZOREK_SYSTEM_CALL
#endif

namespace os2 {

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef ULONG APIRET;  // 0 for success, else an error code
typedef ULONG HFILE;   // 0, 1 and 2 are standard input, output and error

// A byte range for DosSetFileLocks; a range of length 0 stands for none.
struct FILELOCK {
    LONG lOffset;
    LONG lRange;
};

// Error codes (the same numbers as DOS uses).
const APIRET NO_ERROR = 0;
const APIRET ERROR_INVALID_FUNCTION = 1;
const APIRET ERROR_FILE_NOT_FOUND = 2;
const APIRET ERROR_PATH_NOT_FOUND = 3;
const APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
const APIRET ERROR_ACCESS_DENIED = 5;
const APIRET ERROR_INVALID_HANDLE = 6;
const APIRET ERROR_SHARING_VIOLATION = 32;
const APIRET ERROR_LOCK_VIOLATION = 33;
const APIRET ERROR_NOT_SUPPORTED = 50;
const APIRET ERROR_INVALID_PARAMETER = 87;
const APIRET ERROR_BROKEN_PIPE = 109;
const APIRET ERROR_OPEN_FAILED = 110;
const APIRET ERROR_DISK_FULL = 112;
const APIRET ERROR_NEGATIVE_SEEK = 131;

// DosOpen: what to do when the file exists (low nibble) and when it does
// not (high nibble).
const ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
const ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;

// DosOpen: access in bits 0 to 2, sharing in bits 4 to 6.  The remaining
// flags (no-inherit 0x0080, fail-on-error 0x2000, write-through 0x4000)
// are never asked for.
const ULONG OPEN_ACCESS_READONLY = 0x0000;
const ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
const ULONG OPEN_ACCESS_READWRITE = 0x0002;
const ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
const ULONG OPEN_SHARE_DENYWRITE = 0x0020;
const ULONG OPEN_SHARE_DENYREAD = 0x0030;
const ULONG OPEN_SHARE_DENYNONE = 0x0040;

const ULONG FILE_NORMAL = 0x0000;  // file attribute: none of the bits

// What DosOpen did, in its action result.
const ULONG FILE_EXISTED = 0x0001;

// DosSetFilePtr: where the distance is counted from.
const ULONG FILE_BEGIN = 0;
const ULONG FILE_CURRENT = 1;
const ULONG FILE_END = 2;

// DosQueryHType: the handle type in the low byte.
const ULONG HANDTYPE_FILE = 0x0000;
const ULONG HANDTYPE_DEVICE = 0x0001;
const ULONG HANDTYPE_PIPE = 0x0002;

// DosExit: end the whole process, not only the calling thread.
const ULONG EXIT_PROCESS = 1;

extern "C" {

// Opens path; the handle and what was done (FILE_EXISTED, ...) come back
// through handle and action.  size and attribute matter only for a file
// being created; extended_attributes may be null.
APIRET ZOREK_SYSTEM_CALL DosOpen(const char* path, HFILE* handle, ULONG* action, ULONG size,
                                 ULONG attribute, ULONG open_flags, ULONG open_mode,
                                 void* extended_attributes);

// One read of up to count bytes; the count delivered comes back in actual.
APIRET ZOREK_SYSTEM_CALL DosRead(HFILE handle, void* buffer, ULONG count, ULONG* actual);

// One write of up to count bytes; the count written comes back in actual.
APIRET ZOREK_SYSTEM_CALL DosWrite(HFILE handle, const void* buffer, ULONG count, ULONG* actual);

// Moves the file pointer by distance from method; the new position comes
// back in position.
APIRET ZOREK_SYSTEM_CALL DosSetFilePtr(HFILE handle, LONG distance, ULONG method, ULONG* position);

// Releases the unlock range, then takes the lock range, waiting up to
// timeout milliseconds (0: not at all).  flags bit 0 asks for a shared
// lock, bit 1 for doing both atomically.
APIRET ZOREK_SYSTEM_CALL DosSetFileLocks(HFILE handle, const FILELOCK* unlock, const FILELOCK* lock,
                                         ULONG timeout, ULONG flags);

APIRET ZOREK_SYSTEM_CALL DosClose(HFILE handle);

// Writes what the system's buffers hold of the file out to its device (a
// disk, or a file server through its redirector).
APIRET ZOREK_SYSTEM_CALL DosResetBuffer(HFILE handle);

// The handle's type (HANDTYPE_...) and, for a device, its attribute word.
APIRET ZOREK_SYSTEM_CALL DosQueryHType(HFILE handle, ULONG* type, ULONG* attribute);

// Ends the thread or (EXIT_PROCESS) the process with the result code.
void ZOREK_SYSTEM_CALL DosExit(ULONG action, ULONG result);

// Enters a must-complete section: until the matching DosExitMustComplete the
// system holds back the signals that would end the process (Ctrl-C,
// Ctrl-Break, a kill from another process) and delivers them at the exit.
// Sections nest; the count of sections entered comes back in nesting.
APIRET ZOREK_SYSTEM_CALL DosEnterMustComplete(ULONG* nesting);

// Leaves the innermost must-complete section; the count still entered comes
// back in nesting.
APIRET ZOREK_SYSTEM_CALL DosExitMustComplete(ULONG* nesting);
}

}  // namespace os2

#endif
