// POSIX record locks, as the POSIX binding and the POSIX stand-ins of the
// OS/2 and DOS services take them.
//
// The plain truth about them: classic fcntl() locks belong to the process,
// not to the descriptor, and closing any descriptor of a file drops all of
// the process's locks on it.  Open-file-description locks (F_OFD_SETLK,
// Linux 3.15 and later) belong to the open file, as locks do on OS/2, DOS
// and Windows, and conflict with classic locks of other processes both ways;
// so they are used where the system has them, classic locks otherwise.
// Both are advisory: they stop only programs that ask for locks too.
// flock(2) locks are another kind again, which these neither take nor see.
#ifndef ZOREK_PLATFORM_POSIX_RECORD_LOCK_H
#define ZOREK_PLATFORM_POSIX_RECORD_LOCK_H

#include <stdint.h>

namespace posix_lock {

// One request, never waited for: type F_WRLCK (exclusive), F_RDLCK
// (shared) or F_UNLCK on [offset, offset + length).  0, or -1 with errno set.  A length of 0
// means "to the end of the file, however far it grows" to fcntl().
int set(int fd, short type, int64_t offset, int64_t length);

// The kind of a lock another open file holds on [offset, offset + length):
// F_RDLCK, F_WRLCK, or F_UNLCK for none (a shared lock is reported only
// where no exclusive one stands).
short held_by_another_as(int fd, int64_t offset, int64_t length);

}  // namespace posix_lock

#endif
