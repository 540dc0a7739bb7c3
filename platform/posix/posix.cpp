// The POSIX binding.
//
// The plain truth about POSIX record locks: classic fcntl() locks belong to
// the process, not to the descriptor, and closing any descriptor of a file
// drops all of the process's locks on it.  Open-file-description locks
// (F_OFD_SETLK, Linux 3.15 and later) belong to the open file and conflict
// with classic locks of other processes both ways, so they are used where
// the system has them, and classic locks otherwise.  Both are advisory: they
// stop only programs that ask for locks too.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../binding.h"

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

int set_lock(int fd, short type, int32_t offset, int32_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
#ifdef F_OFD_SETLK
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINVAL) return -1;
    // A kernel without OFD locks says EINVAL: ask for a classic lock instead.
    fl.l_pid = 0;
#endif
    return fcntl(fd, F_SETLK, &fl);
}

void flush_at_exit() { console_flush(); }

}  // namespace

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
    if (set_lock(fh, F_WRLCK, offset, length) == 0) return lock_granted;
    return lock_failure(errno);
}

int unlock_region(file_handle fh, int32_t offset, int32_t length) {
    return set_lock(fh, F_UNLCK, offset, length) == 0 ? 0 : -1;
}

int close_file(file_handle fh) { return close(fh) == 0 ? 0 : -1; }

void raw_console_write(stream s, const char* bytes, int length) {
    ssize_t n;
    do n = write(s, bytes, static_cast<size_t>(length));
    while (n < 0 && errno == EINTR);
}

bool output_is_device() {
    struct stat st;
    if (fstat(standard_output, &st) != 0) return true;
    if (S_ISCHR(st.st_mode)) return true;
    // main() returns through the C runtime's exit(), which must write out
    // the block too.
    atexit(flush_at_exit);
    return false;
}

void exit_process(int status) {
    console_flush();
    _exit(status);
}

}  // namespace sys
