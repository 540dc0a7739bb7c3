// POSIX file work of the host stand-ins; see standin/files.h.
#include "standin/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/record_lock.h"
#include "posix/signal_mask.h"

namespace standin {
namespace {

uint32_t open_error(int error) {
    switch (error) {
    case ENOENT:
        return file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return path_not_found;
    case EMFILE:
    case ENFILE:
        return too_many_open_files;
    default:  // EACCES, EPERM, EROFS, ETXTBSY, ...
        return access_denied;
    }
}

uint32_t io_error(int error) {
    return error == EBADF ? invalid_handle : error == EPIPE ? broken_pipe : access_denied;
}

// Whether another process (or another handle) holds a lock on any of the
// count bytes at the file pointer.  Only disk files have locks.
bool locked_by_another(int fd, uint32_t count) {
    struct stat st;
    if (count == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && posix_lock::held_by_another(fd, at, count);
}

// The marks of the sharing modes: a byte for each of reading and writing
// the file, and for each of denying them.
const int64_t marks = int64_t{1} << 40;
static_assert(sizeof(off_t) >= 8, "the marks need 64-bit file offsets (_FILE_OFFSET_BITS=64)");
const int64_t access_mark = marks, deny_mark = marks + 2;

// Whether another open of the file has marked one of the bits.  A mark is a
// shared lock; an exclusive one is another kind of lock altogether.
bool marked_by_another(int fd, int64_t first, access_bits bits) {
    for (int bit = 0; bit < 2; ++bit)
        if ((bits & (1 << bit)) && posix_lock::held_by_another_as(fd, first + bit, 1) == F_RDLCK)
            return true;
    return false;
}

// The marks of a write-only handle, which can hold no shared lock itself,
// are held by a descriptor of the file open for reading, kept far above
// the handles programs are given and closed with the handle.
const int companion_base = 900;
int companion_of[companion_base];

void mark(int fd, int64_t first, access_bits bits) {
    for (int bit = 0; bit < 2; ++bit)
        if (bits & (1 << bit)) posix_lock::set(fd, F_RDLCK, first + bit, 1);
}

}  // namespace

uint32_t open_shared(const char* path, access_bits what_for, access_bits deny, int& fd) {
    // Neither O_CREAT nor O_TRUNC: a missing file fails, an existing one
    // keeps its bytes.  The device NUL is there whatever the directory; a
    // FIFO opens without waiting for its other end, as nothing on DOS or
    // OS/2 waits in an open.
    const bool nul = (path[0] | 0x20) == 'n' && (path[1] | 0x20) == 'u' &&
                     (path[2] | 0x20) == 'l' && path[3] == 0;
    const int access = what_for == reading_and_writing ? O_RDWR
                       : what_for == writing           ? O_WRONLY
                                                       : O_RDONLY;
    int opened;
    do opened = open(nul ? "/dev/null" : path, access | O_NOCTTY | O_NONBLOCK);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) return open_error(errno);
    struct stat st;
    if (fstat(opened, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(opened);
        return access_denied;
    }
    if (S_ISREG(st.st_mode)) {
        int marker = opened;
        if (what_for == writing) {
            const int reader =
                opened < companion_base ? open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC) : -1;
            const int error = reader < 0 ? errno : 0;
            marker = reader < 0 ? -1 : fcntl(reader, F_DUPFD_CLOEXEC, companion_base);
            if (reader >= 0) close(reader);
            if (marker < 0) {
                close(opened);
                // A file this process may write but not read, or no
                // descriptor left.
                return reader < 0 && opened < companion_base ? open_error(error)
                                                             : too_many_open_files;
            }
            companion_of[opened] = marker + 1;
        }
        // Marked first, looked at after: of two opens at once that exclude
        // each other, neither can miss the other.
        mark(marker, access_mark, what_for);
        mark(marker, deny_mark, deny);
        if (marked_by_another(marker, deny_mark, what_for) ||
            marked_by_another(marker, access_mark, deny)) {
            close_handle(opened);
            return sharing_violation;
        }
    }
    fd = opened;
    return 0;
}

uint32_t open_existing(const char* path, bool for_writing, int& fd) {
    return open_shared(path, for_writing ? reading_and_writing : reading, none, fd);
}

uint32_t read_at_pointer(int fd, void* buffer, uint32_t count, bool respect_locks,
                         uint32_t& actual) {
    actual = 0;
    if (respect_locks && locked_by_another(fd, count)) return lock_violation;
    ssize_t n;
    do n = read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return io_error(errno);
    actual = static_cast<uint32_t>(n);
    return 0;
}

uint32_t write_at_pointer(int fd, const void* buffer, uint32_t count, bool respect_locks,
                          uint32_t& actual) {
    actual = 0;
    if (respect_locks && locked_by_another(fd, count)) return lock_violation;
    ssize_t n;
    do n = write(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return errno == ENOSPC || errno == EFBIG ? 0 : io_error(errno);
    actual = static_cast<uint32_t>(n);
    return 0;
}

uint32_t flush_data(int fd) {
    int rc;
    do rc = fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EINVAL ? 0 : io_error(errno);
}

uint32_t move_pointer(int fd, int64_t distance, int whence, uint32_t& position) {
    position = 0;
    const int from = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    off_t at = lseek(fd, static_cast<off_t>(distance), from);
    if (at < 0) {
        if (errno == EINVAL) return negative_seek;
        if (errno == ESPIPE) return invalid_function;
        return invalid_handle;
    }
    position = static_cast<uint32_t>(at);
    return 0;
}

uint32_t lock_range(int fd, int64_t offset, int64_t length) {
    // fcntl() takes a length of 0 to mean "to the end of the file, however
    // far it grows": never pass it on.
    if (length <= 0) return 0;
    if (posix_lock::set(fd, F_WRLCK, offset, length) == 0) return 0;
    switch (errno) {
    case ENOLCK:
    case EOPNOTSUPP:
    case EINVAL:
        return invalid_function;
    case EBADF:
        return invalid_handle;
    default:  // EAGAIN, EACCES: another holds (part of) the range
        return lock_violation;
    }
}

uint32_t unlock_range(int fd, int64_t offset, int64_t length) {
    if (length <= 0) return 0;
    if (posix_lock::set(fd, F_UNLCK, offset, length) == 0) return 0;
    return errno == EBADF ? invalid_handle : lock_violation;
}

uint32_t close_handle(int fd) {
    if (fd >= 0 && fd < companion_base && companion_of[fd] != 0) {
        close(companion_of[fd] - 1);
        companion_of[fd] = 0;
    }
    return close(fd) == 0 ? 0 : invalid_handle;
}

uint32_t kind_of(int fd, handle_kind& kind) {
    struct stat st;
    if (fstat(fd, &st) != 0) return invalid_handle;
    kind = S_ISREG(st.st_mode)   ? disk_file
           : S_ISCHR(st.st_mode) ? character_device
                                 : pipe_or_socket;
    return 0;
}

void end_process(uint32_t status) { _exit(static_cast<int>(status & 0xFF)); }

namespace {
posix_signals::mask mask_outside;
}

void hold_signals() { posix_signals::block_all(mask_outside); }

void release_signals() { posix_signals::put_back(mask_outside); }

bool switched_on(const char* variable) {
    const char* value = getenv(variable);
    return value != nullptr && *value != 0 && !(value[0] == '0' && value[1] == 0);
}

}  // namespace standin
