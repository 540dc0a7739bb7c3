// The OS/2 binding, on the control-program services of DOSCALLS.
//
// OS/2 locks are mandatory: while another process holds a range, the system
// itself refuses reads and writes into it with a lock violation, so a lock
// the tool cannot get means hands off the record.  A lock belongs to the
// handle that took it and goes away when the handle is closed or the process
// ends.  Nothing here asks for write-through or fail-on-error, and handles
// are inheritable, as the system gives them by default.
//
// OS/2 hands out the lowest free handle, and a device or a named pipe opens
// by name like a file: see shared/lowest_handle.cpp.
#include "os2/doscalls.h"
#include "shared/binding.h"

namespace sys {
namespace {

// What a file system answers for a service it does not have at all.
bool unsupported(os2::APIRET rc) {
    return rc == os2::ERROR_NOT_SUPPORTED || rc == os2::ERROR_INVALID_FUNCTION;
}

// The one place that turns a lock failure into what the logic knows.
lock_result lock_failure(os2::APIRET rc) {
    if (unsupported(rc)) return lock_unsupported;  // a file system without locking
    switch (rc) {
    case os2::ERROR_LOCK_VIOLATION:  // another process holds the range
    case os2::ERROR_SHARING_VIOLATION:
    default:  // anything unforeseen: write nothing
        return lock_held;
    }
}

os2::APIRET set_locks(file_handle fh, const os2::FILELOCK& unlock, const os2::FILELOCK& lock) {
    return os2::DosSetFileLocks(static_cast<os2::HFILE>(fh), &unlock, &lock, 0, 0);
}

}  // namespace

file_handle open_handle(const char* path, access_mode mode) {
    os2::HFILE handle = 0;
    os2::ULONG action = 0;
    const os2::ULONG access =
        mode == read_write ? os2::OPEN_ACCESS_READWRITE : os2::OPEN_ACCESS_READONLY;
    os2::APIRET rc = os2::DosOpen(path, &handle, &action, 0, os2::FILE_NORMAL,
                                  os2::OPEN_ACTION_FAIL_IF_NEW | os2::OPEN_ACTION_OPEN_IF_EXISTS,
                                  os2::OPEN_SHARE_DENYNONE | access, 0);
    return rc == os2::NO_ERROR ? static_cast<file_handle>(handle) : no_file;
}

namespace {

// The handle's type, HANDTYPE_FILE, _DEVICE or _PIPE; a device for a handle
// the system cannot place.
os2::ULONG handle_type(file_handle fh) {
    os2::ULONG type = 0, attribute = 0;
    if (os2::DosQueryHType(static_cast<os2::HFILE>(fh), &type, &attribute) != os2::NO_ERROR)
        return os2::HANDTYPE_DEVICE;
    return type & 0xFF;
}

}  // namespace

bool is_disk_file(file_handle fh) { return handle_type(fh) == os2::HANDTYPE_FILE; }

extern const bool crlf_line_ends = true;

file_handle open_shared(const char* path, access_mode mode) {
    return open_off_standard_handles(path, mode);
}

int read_file(file_handle fh, void* buffer, int count) {
    os2::ULONG actual = 0;
    if (os2::DosRead(static_cast<os2::HFILE>(fh), buffer, static_cast<os2::ULONG>(count),
                     &actual) != os2::NO_ERROR)
        return -1;
    return static_cast<int>(actual);
}

int write_file(file_handle fh, const void* buffer, int count) {
    os2::ULONG actual = 0;
    if (os2::DosWrite(static_cast<os2::HFILE>(fh), buffer, static_cast<os2::ULONG>(count),
                      &actual) != os2::NO_ERROR)
        return -1;
    return static_cast<int>(actual);
}

int32_t seek_file(file_handle fh, int32_t offset) {
    os2::ULONG position = 0;
    if (os2::DosSetFilePtr(static_cast<os2::HFILE>(fh), offset, os2::FILE_BEGIN, &position) !=
        os2::NO_ERROR)
        return -1;
    return static_cast<int32_t>(position);
}

lock_result lock_region(file_handle fh, int32_t offset, int32_t length) {
    const os2::FILELOCK none = {0, 0};
    const os2::FILELOCK range = {offset, length};
    os2::APIRET rc = set_locks(fh, none, range);
    return rc == os2::NO_ERROR ? lock_granted : lock_failure(rc);
}

int unlock_region(file_handle fh, int32_t offset, int32_t length) {
    const os2::FILELOCK range = {offset, length};
    const os2::FILELOCK none = {0, 0};
    return set_locks(fh, range, none) == os2::NO_ERROR ? 0 : -1;
}

// A file system that cannot flush has nothing more to do.
int flush_file(file_handle fh) {
    const os2::APIRET rc = os2::DosResetBuffer(static_cast<os2::HFILE>(fh));
    return rc == os2::NO_ERROR || unsupported(rc) ? 0 : -1;
}

// A must-complete section: OS/2 holds back the signals that end a process
// until its exit.
void defer_termination() {
    os2::ULONG nesting = 0;
    os2::DosEnterMustComplete(&nesting);
}

void allow_termination() {
    os2::ULONG nesting = 0;
    os2::DosExitMustComplete(&nesting);
}

int close_file(file_handle fh) {
    return os2::DosClose(static_cast<os2::HFILE>(fh)) == os2::NO_ERROR ? 0 : -1;
}

void raw_console_write(stream s, const char* bytes, int length) {
    os2::ULONG actual = 0;
    os2::DosWrite(static_cast<os2::HFILE>(s), bytes, static_cast<os2::ULONG>(length), &actual);
}

// A handle the system cannot place is written unbuffered: nothing waits.
bool output_is_device() { return handle_type(standard_output) == os2::HANDTYPE_DEVICE; }

void exit_process(int status) {
    console_flush();
    // DosExit does not come back; the loop only tells the compiler so.
    for (;;) os2::DosExit(os2::EXIT_PROCESS, static_cast<os2::ULONG>(status));
}

}  // namespace sys
