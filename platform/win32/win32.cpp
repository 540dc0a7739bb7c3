// The Windows binding, on KERNEL32.
//
// Windows locks are mandatory, as OS/2's and DOS's are: while another
// process holds a range, the system refuses reads and writes into it, so a
// lock the tool cannot get means hands off the record.  A lock belongs to the
// handle that took it and goes away when the handle is closed or the process
// ends.  Handles are 32-bit values on 32-bit Windows and never -1 when valid,
// so they pass as the logic's file handles unchanged.
#include "win32/win32.h"

#include "shared/binding.h"
#include "win32/kernel32.h"

namespace sys {

extern const bool crlf_line_ends = true;

namespace {

win32::HANDLE handle_of(file_handle fh) {
    return reinterpret_cast<win32::HANDLE>(static_cast<intptr_t>(fh));
}

// What a file system answers for a service it does not have at all.
bool unsupported(win32::DWORD error) {
    return error == win32::ERROR_INVALID_FUNCTION || error == win32::ERROR_NOT_SUPPORTED;
}

// The one place that turns a lock failure into what the logic knows.
lock_result lock_failure(win32::DWORD error) {
    if (unsupported(error)) return lock_unsupported;  // a file system without locking
    switch (error) {
    case win32::ERROR_LOCK_VIOLATION:  // another process holds the range
    default:                           // anything unforeseen: write nothing
        return lock_held;
    }
}

// The range's start, as LockFileEx and UnlockFileEx take it.
win32::OVERLAPPED at(int32_t offset) {
    win32::OVERLAPPED where = {};
    where.Offset = static_cast<win32::DWORD>(offset);
    return where;
}

// The console streams as the start-up found them, with what each is.
struct console_stream {
    win32::HANDLE handle;
    win32::DWORD type;
};
console_stream out_stream, err_stream;

console_stream take(win32::DWORD which) {
    console_stream c = {win32::GetStdHandle(which), 0};
    c.type = win32::GetFileType(c.handle);
    // A handle the system cannot place (none given, or one closed or never
    // open in this process) is no stream: its value could later be the
    // value of a file the tool opens, which must never get console text.
    if (c.type == win32::FILE_TYPE_UNKNOWN) c.handle = 0;
    return c;
}

}  // namespace

file_handle open_shared(const char* path, access_mode mode) {
    const win32::DWORD access =
        mode == read_write ? win32::GENERIC_READ | win32::GENERIC_WRITE : win32::GENERIC_READ;
    win32::HANDLE h =
        win32::CreateFileA(path, access, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, 0,
                           win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, 0);
    if (h == win32::invalid_handle()) return no_file;
    // A device or a pipe opened by name is no BBS file.
    if (win32::GetFileType(h) != win32::FILE_TYPE_DISK) {
        win32::CloseHandle(h);
        return no_file;
    }
    return static_cast<file_handle>(reinterpret_cast<intptr_t>(h));
}

int read_file(file_handle fh, void* buffer, int count) {
    win32::DWORD actual = 0;
    if (!win32::ReadFile(handle_of(fh), buffer, static_cast<win32::DWORD>(count), &actual, 0))
        return -1;
    return static_cast<int>(actual);
}

int write_file(file_handle fh, const void* buffer, int count) {
    win32::DWORD actual = 0;
    if (!win32::WriteFile(handle_of(fh), buffer, static_cast<win32::DWORD>(count), &actual, 0))
        return -1;
    return static_cast<int>(actual);
}

int32_t seek_file(file_handle fh, int32_t offset) {
    // Without the high half the distance is a signed 32-bit number and the
    // position a 32-bit one, all-ones only on failure.
    win32::DWORD position = win32::SetFilePointer(handle_of(fh), offset, 0, win32::FILE_BEGIN);
    if (position == win32::INVALID_SET_FILE_POINTER) return -1;
    return static_cast<int32_t>(position);
}

lock_result lock_region(file_handle fh, int32_t offset, int32_t length) {
    win32::OVERLAPPED where = at(offset);
    if (win32::LockFileEx(handle_of(fh),
                          win32::LOCKFILE_EXCLUSIVE_LOCK | win32::LOCKFILE_FAIL_IMMEDIATELY, 0,
                          static_cast<win32::DWORD>(length), 0, &where))
        return lock_granted;
    return lock_failure(win32::GetLastError());
}

int unlock_region(file_handle fh, int32_t offset, int32_t length) {
    win32::OVERLAPPED where = at(offset);
    if (!win32::UnlockFileEx(handle_of(fh), 0, static_cast<win32::DWORD>(length), 0, &where))
        return -1;
    return 0;
}

// A file system that cannot flush has nothing more to do.
int flush_file(file_handle fh) {
    if (win32::FlushFileBuffers(handle_of(fh))) return 0;
    return unsupported(win32::GetLastError()) ? 0 : -1;
}

// Ctrl-C, Ctrl-Break and the console's close come to a handler on a thread
// of their own.  While the section lasts the handler waits; then it passes
// the event on, and the system's own handler ends the process as it would
// have.  The close event waits too: Windows ends the process only when the
// handler returns.
namespace {
volatile bool termination_deferred;

win32::BOOL __stdcall hold_until_allowed(win32::DWORD) {
    while (termination_deferred) win32::Sleep(1);
    return 0;
}
}  // namespace

void defer_termination() {
    termination_deferred = true;
    win32::SetConsoleCtrlHandler(hold_until_allowed, 1);
}

void allow_termination() { termination_deferred = false; }

int close_file(file_handle fh) { return win32::CloseHandle(handle_of(fh)) ? 0 : -1; }

void take_console_streams() {
    out_stream = take(win32::STD_OUTPUT_HANDLE);
    err_stream = take(win32::STD_ERROR_HANDLE);
}

// On a stream that is not there (a null handle) WriteFile fails, which is
// all that happens.
void raw_console_write(stream s, const char* bytes, int length) {
    win32::DWORD actual = 0;
    const console_stream& c = s == standard_output ? out_stream : err_stream;
    win32::WriteFile(c.handle, bytes, static_cast<win32::DWORD>(length), &actual, 0);
}

bool output_is_device() { return out_stream.type == win32::FILE_TYPE_CHAR; }

void exit_process(int status) {
    console_flush();
    win32::ExitProcess(static_cast<win32::UINT>(status));
}

}  // namespace sys
