// Stand-in for the OS/2 control-program services on POSIX, so that the
// OS/2 binding builds, runs and is tested on this machine, and the DOSCALLS
// of os2_host (tests/os2/), which runs the real ZOREK.EXE with them.  It
// does what OS/2 does for everything zorek relies on: opens share as their
// modes say between processes, locks are mandatory, a name is an OS/2 name
// (drive C: is this machine's root, a backslash separates folders, NUL and
// CON are devices in every folder), a broken pipe fails a write with
// ERROR_BROKEN_PIPE, DosSetFileLocks answers as OS/2's (33 for a lock over
// a range held, the caller's own too, and for an unlock of a range never
// locked; 87 for a range before the start of the file).  It refuses with
// ERROR_INVALID_PARAMETER whatever zorek never asks for (another open
// action, a file size, attributes, extended attributes, flags beyond
// access and sharing; a lock that waits or is shared), so that a binding
// asking for more shows up in the tests.
// Handles are the host's file descriptors.  Fault injection and tracing:
// see standin/faults.h.
#include "os2/doscalls.h"

#include "standin/faults.h"
#include "standin/files.h"

namespace {

int fd_of(os2::HFILE handle) { return static_cast<int>(handle); }

os2::ULONG must_complete_nesting = 0;

// What OS/2 says when a must-complete section is left that was not entered.
const os2::APIRET ERROR_ALREADY_RESET = 300;
// A drive letter that names no drive.
const os2::APIRET ERROR_INVALID_DRIVE = 15;

bool is_device(const char* name, const char* device) {
    for (int i = 0; i < 3; ++i)
        if ((name[i] & ~0x20) != device[i]) return false;
    return name[3] == 0;
}

// The name this machine knows the file by: drive C: is the root, a
// backslash separates folders as a slash does, and the devices NUL and CON
// are there in every folder.  False for a name too long or on another drive.
bool host_name(const char* path, char (&name)[4096], os2::APIRET& error) {
    error = os2::ERROR_PATH_NOT_FOUND;
    if (path[0] != 0 && path[1] == ':') {
        if ((path[0] & ~0x20) != 'C') {
            error = ERROR_INVALID_DRIVE;
            return false;
        }
        path += 2;
    }
    const char* last = path;
    unsigned n = 0;
    for (const char* p = path; *p != 0; ++p, ++n) {
        if (n + 1 >= sizeof name) return false;
        name[n] = *p == '\\' ? '/' : *p;
        if (name[n] == '/') last = p + 1;
    }
    name[n] = 0;
    const char* device = is_device(last, "NUL")   ? "/dev/null"
                         : is_device(last, "CON") ? "/dev/tty"
                                                  : nullptr;
    if (device != nullptr) {
        unsigned i = 0;
        for (; device[i] != 0; ++i) name[i] = device[i];
        name[i] = 0;
    }
    return true;
}

}  // namespace

namespace os2 {

extern "C" {

APIRET DosOpen(const char* path, HFILE* handle, ULONG* action, ULONG size, ULONG attribute,
               ULONG open_flags, ULONG open_mode, void* extended_attributes) {
    standin::fault f = standin::next_call("DosOpen", -1);
    if (f.kind == standin::fault::error) return f.value;
    const ULONG access = open_mode & 0x7, sharing = open_mode & 0x70;
    if (open_flags != (OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS) ||
        (open_mode & ~ULONG{0x77}) != 0 || sharing < OPEN_SHARE_DENYREADWRITE ||
        sharing > OPEN_SHARE_DENYNONE || access > OPEN_ACCESS_READWRITE || size != 0 ||
        attribute != FILE_NORMAL || extended_attributes != nullptr)
        return ERROR_INVALID_PARAMETER;
    char name[4096];
    APIRET rc = NO_ERROR;
    if (!host_name(path, name, rc)) return rc;
    const standin::access_bits what_for = access == OPEN_ACCESS_READONLY ? standin::reading
                                          : access == OPEN_ACCESS_WRITEONLY
                                              ? standin::writing
                                              : standin::reading_and_writing;
    const standin::access_bits deny = sharing == OPEN_SHARE_DENYREADWRITE
                                          ? standin::reading_and_writing
                                      : sharing == OPEN_SHARE_DENYWRITE ? standin::writing
                                      : sharing == OPEN_SHARE_DENYREAD  ? standin::reading
                                                                        : standin::none;
    int fd = -1;
    rc = standin::open_shared(name, what_for, deny, fd);
    // Asked to fail when the file is new, OS/2 says the open failed.
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_OPEN_FAILED;
    if (rc != NO_ERROR) return rc;
    *handle = static_cast<HFILE>(fd);
    *action = FILE_EXISTED;
    return NO_ERROR;
}

APIRET DosRead(HFILE handle, void* buffer, ULONG count, ULONG* actual) {
    standin::fault f = standin::next_call("DosRead", static_cast<long>(handle));
    *actual = 0;
    if (f.kind == standin::fault::error) return f.value;
    return standin::read_at_pointer(fd_of(handle), buffer, standin::limit(f, count), true, *actual);
}

APIRET DosWrite(HFILE handle, const void* buffer, ULONG count, ULONG* actual) {
    standin::fault f = standin::next_call("DosWrite", static_cast<long>(handle));
    *actual = 0;
    if (f.kind == standin::fault::error) return f.value;
    return standin::write_at_pointer(fd_of(handle), buffer, standin::limit(f, count), true,
                                     *actual);
}

APIRET DosSetFilePtr(HFILE handle, LONG distance, ULONG method, ULONG* position) {
    standin::fault f = standin::next_call("DosSetFilePtr", static_cast<long>(handle));
    if (f.kind == standin::fault::error) return f.value;
    if (method > FILE_END) return ERROR_INVALID_FUNCTION;
    return standin::move_pointer(fd_of(handle), distance, static_cast<int>(method), *position);
}

APIRET DosSetFileLocks(HFILE handle, const FILELOCK* unlock, const FILELOCK* lock, ULONG timeout,
                       ULONG flags) {
    standin::fault f = standin::next_call("DosSetFileLocks", static_cast<long>(handle));
    if (f.kind == standin::fault::error) return f.value;
    // The stand-in never waits and knows only exclusive, non-atomic locks.
    if (timeout != 0 || flags != 0) return ERROR_INVALID_PARAMETER;
    // A range of no length is none; one before the start of the file, or
    // of a negative length, is a parameter out of range.
    const FILELOCK* const ranges[] = {unlock, lock};
    for (const FILELOCK* range : ranges)
        if (range && (range->lRange < 0 || (range->lRange != 0 && range->lOffset < 0)))
            return ERROR_INVALID_PARAMETER;
    // An unlock names a range locked before, exactly; a lock overlaps none
    // held, this handle's own included (standin/files.h): else a lock
    // violation.
    if (unlock && unlock->lRange != 0) {
        APIRET rc = standin::unlock_range(fd_of(handle), unlock->lOffset, unlock->lRange);
        if (rc != NO_ERROR) return rc;
    }
    if (lock && lock->lRange != 0) {
        APIRET rc = standin::lock_range(fd_of(handle), lock->lOffset, lock->lRange);
        // A file system that cannot lock: OS/2 says it is not supported.
        if (rc == ERROR_INVALID_FUNCTION) return ERROR_NOT_SUPPORTED;
        if (rc != NO_ERROR) return rc;
    }
    return NO_ERROR;
}

APIRET DosClose(HFILE handle) {
    standin::fault f = standin::next_call("DosClose", static_cast<long>(handle));
    if (f.kind == standin::fault::error) return f.value;
    return standin::close_handle(fd_of(handle));
}

APIRET DosResetBuffer(HFILE handle) {
    standin::fault f = standin::next_call("DosResetBuffer", static_cast<long>(handle));
    if (f.kind == standin::fault::error) return f.value;
    return standin::flush_data(fd_of(handle));
}

APIRET DosQueryHType(HFILE handle, ULONG* type, ULONG* attribute) {
    standin::fault f = standin::next_call("DosQueryHType", static_cast<long>(handle));
    if (f.kind == standin::fault::error) return f.value;
    standin::handle_kind kind = standin::disk_file;
    APIRET rc = standin::kind_of(fd_of(handle), kind);
    if (rc != NO_ERROR) return rc;
    *type = kind == standin::disk_file          ? HANDTYPE_FILE
            : kind == standin::character_device ? HANDTYPE_DEVICE
                                                : HANDTYPE_PIPE;
    *attribute = 0;
    return NO_ERROR;
}

// A must-complete section holds back every signal that can be held; those
// that came meanwhile are delivered when the outermost section is left.
APIRET DosEnterMustComplete(ULONG* nesting) {
    standin::next_call("DosEnterMustComplete", -1, false);
    if (must_complete_nesting++ == 0) standin::hold_signals();
    *nesting = must_complete_nesting;
    return NO_ERROR;
}

APIRET DosExitMustComplete(ULONG* nesting) {
    standin::next_call("DosExitMustComplete", -1, false);
    if (must_complete_nesting == 0) return ERROR_ALREADY_RESET;
    if (--must_complete_nesting == 0) standin::release_signals();
    *nesting = must_complete_nesting;
    return NO_ERROR;
}

void DosExit(ULONG action, ULONG result) {
    standin::next_call("DosExit", -1, false);
    // Ending one thread of a one-thread process ends the process as well.
    (void)action;
    standin::end_process(result);
}
}

}  // namespace os2
