#include "posix/record_lock.h"

#include <errno.h>
#include <fcntl.h>

namespace posix_lock {
namespace {

struct flock range(short type, int64_t offset, int64_t length) {
    // The zeroing matters: open-file-description commands fail with EINVAL unless l_pid is 0.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return fl;
}

// fcntl() with the lock command F_SETLK or F_GETLK on fl, given as the
// open file's command (F_OFD_SETLK, F_OFD_GETLK) where the system has one.
// A kernel without OFD locks says EINVAL: the classic command is given
// instead.  0, or -1 with errno set.
int ofd_or_classic(int fd, int classic_command, struct flock& fl) {
#ifdef F_OFD_SETLK
    const struct flock asked = fl;
    if (fcntl(fd, classic_command == F_GETLK ? F_OFD_GETLK : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINVAL) return -1;
    fl = asked;
#endif
    return fcntl(fd, classic_command, &fl);
}

}  // namespace

int set(int fd, short type, int64_t offset, int64_t length) {
    struct flock fl = range(type, offset, length);
    return ofd_or_classic(fd, F_SETLK, fl);
}

short held_by_another_as(int fd, int64_t offset, int64_t length) {
    // An exclusive lock asked for conflicts with every other lock; a shared
    // one only with exclusive ones.
    const short kinds[] = {F_RDLCK, F_WRLCK};
    for (short asked : kinds) {
        struct flock fl = range(asked, offset, length);
        if (ofd_or_classic(fd, F_GETLK, fl) == 0 && fl.l_type != F_UNLCK)
            return asked == F_RDLCK ? F_WRLCK : F_RDLCK;
    }
    return F_UNLCK;
}

}  // namespace posix_lock
