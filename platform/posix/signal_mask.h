// Every signal blocked, and the mask before put back: the POSIX binding's
// section around the record's write (defer_termination()) and the stand-ins'
// (hold_signals()).
//
// The C library's sigprocmask() will not block them all: glibc keeps signals
// 32 and 33 for its threads (cancellation and set*id) and quietly takes them
// out of any mask it is given, and sigfillset() leaves them out too.  To the
// kernel they are signals like any other, whose default action ends the
// process, and a kill -32 during the write tore the record.  So on Linux the
// mask goes to the kernel as it is, through the system call, with the
// kernel's own size of a signal set (8 bytes: signals 1 to 64); every bit is
// set, and the kernel itself leaves out SIGKILL and SIGSTOP.  The old mask is
// kept as the kernel gave it and handed back the same way.  The programs are
// single-threaded, so the thread's mask is the process's.
#ifndef ZOREK_PLATFORM_POSIX_SIGNAL_MASK_H
#define ZOREK_PLATFORM_POSIX_SIGNAL_MASK_H

#include <signal.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace posix_signals {

#ifdef SYS_rt_sigprocmask

// The kernel's signal set: bit n - 1 for signal n.
typedef uint64_t mask;

inline void block_all(mask& before) {
    const mask all = ~static_cast<mask>(0);
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &before, sizeof(mask));
}

inline void put_back(const mask& before) {
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &before, nullptr, sizeof(mask));
}

#else  // a system whose C library keeps no signals from its callers

typedef sigset_t mask;

inline void block_all(mask& before) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
}

inline void put_back(const mask& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

#endif

}  // namespace posix_signals

#endif
