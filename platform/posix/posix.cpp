// The POSIX binding, and the native zorek's program entry.
//
// Record locks: see posix/record_lock.h.  A call that a signal interrupts
// before it did anything (EINTR) is asked again; that is the only repeat.
//
// What the environment may do to a run, and what the binding makes of it:
// a standard stream left closed would hand its descriptor to the next file
// opened, so a BBS file that lands on 0, 1 or 2 is moved above them (a
// console write then fails on the closed stream, as on /dev/full, and is
// ignored); a FIFO or a device would block or be no file at all, so files
// open without waiting and anything but a regular file is refused; and the
// signals of a broken pipe and of the file-size limit are ignored, so that
// they come back as failed writes instead of ending the run.  From before the
// record's lock to after its unlock every signal that can be is blocked (all
// but SIGKILL and SIGSTOP, the C library's own 32 and 33 too: see
// posix/signal_mask.h), so that no signal but SIGKILL can cut the record's
// write in two.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/record_lock.h"
#include "posix/signal_mask.h"
#include "shared/binding.h"
#include "zorek.h"

namespace sys {
namespace {

// The one place that turns a lock failure into what the logic knows.  Only a
// file system that has no record locks at all is gone on without one; a
// locking system that failed (ENOLCK: its table is full, or a remote lock
// service did not answer) is treated as a held range.
lock_result lock_failure(int error) {
    switch (error) {
    case EOPNOTSUPP:  // ENOTSUP too, the same number here
    case EINVAL:      // after the classic lock, too
        return lock_unsupported;
    default:  // EAGAIN, EACCES, EDEADLK, ENOLCK, and anything unforeseen
        return lock_held;
    }
}

// Closes fd, keeping errno.
void discard(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
}

}  // namespace

extern const bool crlf_line_ends = false;

file_handle open_shared(const char* path, access_mode mode) {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for its other end;
    // it has no effect on the regular file that is all this lets through.
    const int flags = (mode == read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    do fd = open(path, flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return no_file;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        discard(fd);
        return no_file;
    }
    if (fd <= standard_error) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, standard_error + 1);
        discard(fd);
        fd = moved;
    }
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

// The file's data only: its times need not reach the disk before the
// unlock.  EINVAL is a file that cannot be synced, which leaves nothing to
// do.
int flush_file(file_handle fh) {
    int rc;
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    do rc = fdatasync(fh);
#else
    do rc = fsync(fh);
#endif
    while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EINVAL ? 0 : -1;
}

// Every signal that can be blocked is, through the section: one that
// arrives meanwhile stays pending and is delivered when the mask is put back,
// so that a run it ends ends after the unlock, with the record whole.
namespace {
posix_signals::mask mask_outside;
}

void defer_termination() { posix_signals::block_all(mask_outside); }

void allow_termination() { posix_signals::put_back(mask_outside); }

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

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    sys::exit_process(zorek_run(argc, argv));
}
