// POSIX file work of the host stand-ins; see standin/files.h.
#include "standin/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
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
// count bytes at the file pointer that keeps out a read (an exclusive one)
// or a write (any).  Only disk files have locks.
bool locked_by_another(int fd, uint32_t count, bool for_writing) {
    struct stat st;
    if (count == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    const short held = posix_lock::held_by_another_as(fd, at, count);
    return for_writing ? held != F_UNLCK : held == F_WRLCK;
}

// --- The sharing marks ------------------------------------------------------

// The bytes of a file's marks file: one that every handle holds while it
// is open, one for each of reading and writing the file, and one for each
// of denying them.
const off_t in_use = 0, access_mark = 1, deny_mark = 3;

// The marks files' descriptors are kept far above the handles programs are
// given, each with the handle it belongs to and the data file's device and
// inode, which name its marks file.
const int companion_base = 900;
struct marks_file {
    int fd;  // the descriptor + 1; 0 for none
    dev_t device;
    ino_t inode;
};
marks_file marks_of[companion_base];

// An open-file-description lock on one byte of a marks file: each handle's
// marks are its own, apart from the others' of this process too.  For
// F_OFD_GETLK, 1 when another holds a lock that conflicts with type.
int ofd_lock(int fd, int command, short type, off_t at) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    int rc;
    do rc = fcntl(fd, command, &fl);
    while (rc != 0 && errno == EINTR);
    return rc != 0 ? -1 : command == F_OFD_GETLK && fl.l_type != F_UNLCK ? 1 : 0;
}

// The name of the marks file of the file on device and inode, in the one
// folder every process of the user sees, whatever its environment or its
// current folder, unless the tests name another.  False for a name too long.
bool marks_path(dev_t device, ino_t inode, char (&path)[128], int& folder_length) {
    const char* named = getenv("ZOREK_STANDIN_SHARING_DIR");
    folder_length = named != nullptr && *named != 0
                        ? snprintf(path, sizeof path, "%s", named)
                        : snprintf(path, sizeof path, "/tmp/zorek-sharing-%lu",
                                   static_cast<unsigned long>(geteuid()));
    if (folder_length < 0 || folder_length >= static_cast<int>(sizeof path)) return false;
    const int n = snprintf(path + folder_length, sizeof path - static_cast<size_t>(folder_length),
                           "/%llx-%llx", static_cast<unsigned long long>(device),
                           static_cast<unsigned long long>(inode));
    return n > 0 && n < static_cast<int>(sizeof path) - folder_length;
}

// The folder of the path, made if need be; false when it cannot be made or
// is no folder of this user's alone.
bool make_folder(char* path, int folder_length) {
    path[folder_length] = 0;
    const bool made = mkdir(path, 0700) == 0 || errno == EEXIST;
    struct stat st;
    const bool ours = made && lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
                      st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    path[folder_length] = '/';
    return ours;
}

uint32_t no_room(int error) {
    return error == EMFILE || error == ENFILE ? too_many_open_files : sharing_buffer_exceeded;
}

// Opens the marks file of the data file, holding its in-use byte.  The
// last handle to close removes the file while it holds that byte
// exclusively, so the file opened may be gone by the time the byte is
// held: then the one the name stands for now is taken.
uint32_t open_marks(const struct stat& data, marks_file& m) {
    char path[128];
    int folder_length = 0;
    if (!marks_path(data.st_dev, data.st_ino, path, folder_length) ||
        !make_folder(path, folder_length))
        return sharing_buffer_exceeded;
    for (;;) {
        const int opened = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (opened < 0) return no_room(errno);
        const int fd = fcntl(opened, F_DUPFD_CLOEXEC, companion_base);
        const int error = errno;
        close(opened);
        if (fd < 0) return no_room(error);
        // Waits only while a last handle removes the file: a moment.
        if (ofd_lock(fd, F_OFD_SETLKW, F_RDLCK, in_use) != 0) {
            close(fd);
            return sharing_buffer_exceeded;
        }
        struct stat held, named;
        const bool have = fstat(fd, &held) == 0;
        const bool there = lstat(path, &named) == 0;
        const bool gone = !there && errno == ENOENT;
        if (have && there && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m = {fd + 1, data.st_dev, data.st_ino};
            return 0;
        }
        close(fd);
        if (!have || !(gone || there)) return sharing_buffer_exceeded;
    }
}

// Lets go of a handle's marks; the last handle of its file removes the
// marks file.
void close_marks(marks_file& m) {
    if (m.fd == 0) return;
    char path[128];
    int folder_length = 0;
    if (ofd_lock(m.fd - 1, F_OFD_SETLK, F_WRLCK, in_use) == 0 &&
        marks_path(m.device, m.inode, path, folder_length))
        unlink(path);
    close(m.fd - 1);
    m.fd = 0;
}

// Removes the marks files nobody holds: those of processes that were
// killed with files open.  Each is removed as a last handle removes its
// own, holding its in-use byte exclusively, and only while its name still
// stands for it (no one else can remove it meanwhile).
void sweep_marks() {
    char path[128];
    int folder_length = 0;
    if (!marks_path(0, 0, path, folder_length)) return;
    path[folder_length] = 0;
    DIR* folder = opendir(path);
    if (folder == nullptr) return;
    path[folder_length] = '/';
    while (const dirent* e = readdir(folder)) {
        if (e->d_name[0] == '.') continue;
        const int n =
            snprintf(path + folder_length + 1, sizeof path - static_cast<size_t>(folder_length) - 1,
                     "%s", e->d_name);
        if (n <= 0 || n >= static_cast<int>(sizeof path) - folder_length - 1) continue;
        const int fd = open(path, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat held, named;
        if (ofd_lock(fd, F_OFD_SETLK, F_WRLCK, in_use) == 0 && fstat(fd, &held) == 0 &&
            lstat(path, &named) == 0 && S_ISREG(held.st_mode) && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            unlink(path);
        close(fd);
    }
    closedir(folder);
}

// Marks the bits from first on; false if one cannot be marked.
bool mark(int fd, off_t first, access_bits bits) {
    for (int bit = 0; bit < 2; ++bit)
        if ((bits & (1 << bit)) && ofd_lock(fd, F_OFD_SETLK, F_RDLCK, first + bit) != 0)
            return false;
    return true;
}

// Whether another open of the file has marked one of the bits.
bool marked_by_another(int fd, off_t first, access_bits bits) {
    for (int bit = 0; bit < 2; ++bit)
        if ((bits & (1 << bit)) && ofd_lock(fd, F_OFD_GETLK, F_WRLCK, first + bit) != 0)
            return true;
    return false;
}

// --- The locked ranges ------------------------------------------------------

// Every range a handle of this process holds locked, as DOS SHARE's table
// keeps them.
struct locked_range {
    int fd;
    int64_t offset, length;
};
locked_range locked[64];
unsigned locked_count = 0;

void forget_locks_of(int fd) {
    for (unsigned i = 0; i < locked_count;)
        if (locked[i].fd == fd)
            locked[i] = locked[--locked_count];
        else
            ++i;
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
        if (opened >= companion_base) {
            close(opened);
            return too_many_open_files;
        }
        marks_file& m = marks_of[opened];
        const uint32_t error = open_marks(st, m);
        if (error != 0) {
            close(opened);
            return error;
        }
        // Marked first, looked at after: of two opens at once that exclude
        // each other, neither can miss the other.
        const int marks = m.fd - 1;
        if (!mark(marks, access_mark, what_for) || !mark(marks, deny_mark, deny)) {
            close_handle(opened);
            return sharing_buffer_exceeded;
        }
        if (marked_by_another(marks, deny_mark, what_for) ||
            marked_by_another(marks, access_mark, deny)) {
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
    if (respect_locks && locked_by_another(fd, count, false)) return lock_violation;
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
    if (respect_locks && locked_by_another(fd, count, true)) return lock_violation;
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
    for (unsigned i = 0; i < locked_count; ++i)
        if (locked[i].offset < offset + length && offset < locked[i].offset + locked[i].length)
            return lock_violation;
    if (locked_count == sizeof locked / sizeof locked[0]) return sharing_buffer_exceeded;
    if (posix_lock::set(fd, F_WRLCK, offset, length) == 0) {
        locked[locked_count++] = {fd, offset, length};
        return 0;
    }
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
    for (unsigned i = 0; i < locked_count; ++i) {
        if (locked[i].fd != fd || locked[i].offset != offset || locked[i].length != length)
            continue;
        if (posix_lock::set(fd, F_UNLCK, offset, length) != 0)
            return errno == EBADF ? invalid_handle : lock_violation;
        locked[i] = locked[--locked_count];
        return 0;
    }
    return lock_violation;
}

uint32_t close_handle(int fd) {
    if (fd >= 0 && fd < companion_base) close_marks(marks_of[fd]);
    forget_locks_of(fd);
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

// The system closes every handle the process leaves open; and what killed
// processes left of their marks goes.
void end_process(uint32_t status) {
    for (marks_file& m : marks_of) close_marks(m);
    sweep_marks();
    _exit(static_cast<int>(status & 0xFF));
}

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
