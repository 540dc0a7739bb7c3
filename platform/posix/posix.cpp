// The POSIX binding, and the native zorek's program entry.
//
// Record locks: see posix/record_lock.h.  A call that a signal interrupts
// before it did anything (EINTR) is asked again; that is the only repeat.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/record_lock.h"
#include "shared/binding.h"
#include "zorek.h"

namespace sys {
namespace {

// The one place that turns a lock failure into what the logic knows.
lock_result lock_failure(int error) {
    switch (error) {
    case ENOLCK:
    case EOPNOTSUPP:
    case EINVAL:
        return lock_unsupported;
    default:  // EAGAIN, EACCES, EDEADLK, and anything unforeseen
        return lock_held;
    }
}

}  // namespace

extern const bool crlf_line_ends = false;

file_handle open_shared(const char* path, access_mode mode) {
    int flags = (mode == read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int fd;
    do fd = open(path, flags);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? no_file : fd;
}

int read_file(file_handle fh, void* buffer, int count) {
    ssize_t n;
    do n = read(fh, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int write_file(file_handle fh, const void* buffer, int count) {
    ssize_t n;
    do n = write(fh, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int32_t seek_file(file_handle fh, int32_t offset) {
    off_t at = lseek(fh, offset, SEEK_SET);
    return at < 0 ? -1 : static_cast<int32_t>(at);
}

lock_result lock_region(file_handle fh, int32_t offset, int32_t length) {
    if (posix_lock::set(fh, F_WRLCK, offset, length) == 0) return lock_granted;
    return lock_failure(errno);
}

int unlock_region(file_handle fh, int32_t offset, int32_t length) {
    return posix_lock::set(fh, F_UNLCK, offset, length) == 0 ? 0 : -1;
}

int close_file(file_handle fh) { return close(fh) == 0 ? 0 : -1; }

void raw_console_write(stream s, const char* bytes, int length) {
    ssize_t n;
    do n = write(s, bytes, static_cast<size_t>(length));
    while (n < 0 && errno == EINTR);
}

bool output_is_device() {
    struct stat st;
    return fstat(standard_output, &st) != 0 || S_ISCHR(st.st_mode);
}

void exit_process(int status) {
    console_flush();
    _exit(status);
}

}  // namespace sys

int main(int argc, char** argv) { sys::exit_process(zorek_run(argc, argv)); }
