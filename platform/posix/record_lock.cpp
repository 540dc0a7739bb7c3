#include "posix/record_lock.h"

#include <errno.h>
#include <fcntl.h>

namespace posix_lock {
namespace {

struct flock range(short type, int64_t offset, int64_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return fl;
}

}  // namespace

int set(int fd, short type, int64_t offset, int64_t length) {
    struct flock fl = range(type, offset, length);
#ifdef F_OFD_SETLK
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    // A kernel without OFD locks says EINVAL: ask for a classic lock instead.
    if (errno != EINVAL) return -1;
    fl = range(type, offset, length);
#endif
    return fcntl(fd, F_SETLK, &fl);
}

short held_by_another_as(int fd, int64_t offset, int64_t length) {
    // An exclusive lock asked for conflicts with every other lock; a shared
    // one only with exclusive ones.
    const short kinds[] = {F_RDLCK, F_WRLCK};
    for (short asked : kinds) {
        struct flock fl = range(asked, offset, length);
#ifdef F_OFD_GETLK
        int rc = fcntl(fd, F_OFD_GETLK, &fl);
        if (rc != 0 && errno == EINVAL) {
            fl = range(asked, offset, length);
            rc = fcntl(fd, F_GETLK, &fl);
        }
#else
        int rc = fcntl(fd, F_GETLK, &fl);
#endif
        if (rc == 0 && fl.l_type != F_UNLCK) return asked == F_RDLCK ? F_WRLCK : F_RDLCK;
    }
    return F_UNLCK;
}

bool held_by_another(int fd, int64_t offset, int64_t length) {
    struct flock fl = range(F_WRLCK, offset, length);
#ifdef F_OFD_GETLK
    if (fcntl(fd, F_OFD_GETLK, &fl) == 0) return fl.l_type != F_UNLCK;
    if (errno != EINVAL) return false;
    fl = range(F_WRLCK, offset, length);
#endif
    return fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace posix_lock
