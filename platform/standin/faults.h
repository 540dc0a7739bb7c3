// Fault injection and call tracing for the two host stand-ins: the OS/2
// control-program services (platform/standin/doscalls.cpp) and interrupt
// 21h (platform/standin/int21.cpp).  Only the stand-ins read these
// variables; the bindings know nothing of them, and the native POSIX zorek
// links none of this.
//
// Calls.  Every entry of a stand-in is one call, counted from 1 in the order
// the program makes them, console writes and the final exit included.  A
// call has a name:
//   OS/2: DosOpen DosRead DosWrite DosSetFilePtr DosSetFileLocks
//         DosResetBuffer DosClose DosQueryHType DosEnterMustComplete
//         DosExitMustComplete DosExit
//   DOS:  the function number in AH as two hex digits and "h": 3Dh (open),
//         3Fh (read), 40h (write), 42h (move file pointer), 5Ch (record
//         locking), 68h (commit file), 3Eh (close), 44h (IOCTL), 33h (get
//         or set BREAK), 4Ch (terminate); any other AH is traced under its
//         number too, and answers invalid function.
// Names are matched without regard to case.
//
// ZOREK_STANDIN_TRACE=path
//   Appends one line per call to the file at path (created if need be):
//     <n> <name> <k> <handle>[ <effect>][ <note>]
//   n counts all calls, k the calls of that name (both from 1); handle is
//   the file handle the call works on (BX for DOS), or "-" for a call that
//   takes none (open, exit); effect is the fault that matched the call, in
//   the form it was given below; note says what a call did that its name
//   does not: for DOS's 33h, BREAK as the call leaves it, "break:on" or
//   "break:off"; for 440Eh (the drive map, whose BX is a drive, so its
//   handle is "-") the drive asked about, "drive:B" ("drive:0": the
//   current one).  Console writes are the write calls on
//   handles 1 and 2.  Every run ends with the exit call, right after the
//   write of what standard output still held.
//
// ZOREK_STANDIN_FAULTS=fault[,fault...]
//   fault  = call "=" effect
//   call   = <n>            the n-th call of the run
//          | <name> "#" <k> the k-th call of that name
//          | <name>         every call of that name
//   effect = "error:" <code>  the call does nothing and fails with the
//                             error code (decimal; for DOS: carry set, AX
//                             = code; for OS/2: the return code)
//          | "short:" <count> read and write only: the call transfers at
//                             most count bytes (the first ones) and
//                             reports what it transferred, as a read near
//                             the end of a file or a write on a full disk
//                             does; on any other call it has no effect
//   The first fault whose call matches is applied.  Faults on the exit
//   call, on the must-complete calls and on DOS's 33h are ignored: those
//   cannot fail.  Examples:
//     ZOREK_STANDIN_FAULTS=DosWrite#1=short:100
//     ZOREK_STANDIN_FAULTS=5Ch=error:1,3Fh#3=short:0
//     ZOREK_STANDIN_FAULTS=7=error:5
//   A sweep over a run: run it once with ZOREK_STANDIN_TRACE, then once
//   per line n with ZOREK_STANDIN_FAULTS=<n>=error:<code> (or short:<k>).
//   A malformed value makes the stand-in print "zorek stand-in: bad
//   ZOREK_STANDIN_FAULTS: <value>" on standard error and end the process
//   with status 125 at its first call.
//
// ZOREK_STANDIN_SHARING_DIR=folder
//   The folder of the files in which the stand-ins record each open's
//   sharing mode, instead of their own (standin/files.h): every process
//   that is to see the others' modes must be given the same.
//   A folder that cannot be made, or is not the user's alone, fails every
//   open of a disk file with 36, as a full sharing table does.
//
// ZOREK_STANDIN_DOS_NO_SHARING=1 (any value but empty or 0)
//   The DOS stand-in behaves as DOS without file sharing support: every 5Ch
//   answers invalid function (carry, AX = 1) and reads and writes ignore
//   the locks of other processes, as such a DOS has none.  (A fault named
//   for the call still comes first.)
//
// ZOREK_STANDIN_DOS_BREAK_OFF=1 (any value but empty or 0)
//   The DOS stand-in starts with BREAK OFF, not ON.  A signal stands for a
//   Ctrl-C or Ctrl-Break: with BREAK ON it takes effect between any two
//   calls, with BREAK OFF only as a read or write on handle 0, 1 or 2 (the
//   console's) begins, or once 33h turns BREAK on again.
//
// The DOS stand-in is a PC with one floppy drive, which answers to A: and
// to B:, A: being the letter in use; the current folder is on C:.  440Eh
// says so: AL = 1 for A: and B:, 0 for every other drive.  A path given to
// 3Dh that begins with B: (either case) is the kernel's "Insert diskette
// for drive B: and press any key when ready" on the screen, which waits for
// a key nobody at a node presses: the stand-in writes that line and
// "zorek stand-in: the run waits here for a key, for ever" on standard
// error and ends the process with status 124, as timeout(1) ends a command
// that hangs.  Other paths with a drive are files of those names here.
#ifndef ZOREK_PLATFORM_STANDIN_FAULTS_H
#define ZOREK_PLATFORM_STANDIN_FAULTS_H

#include <stdint.h>

namespace standin {

struct fault {
    enum kind_t { none, error, shorten } kind;
    uint32_t value;  // the error code, or the most bytes to transfer
};

// Counts and traces one call of the stand-in's API and says what fault, if
// any, it is to suffer.  handle < 0: the call takes no handle.  A call
// that cannot fail (the exit) is counted and traced but suffers none.  A
// note, if any, ends the call's trace line.
fault next_call(const char* name, long handle, bool can_fail = true, const char* note = nullptr);

// A count cut down by a short fault.
inline uint32_t limit(const fault& f, uint32_t count) {
    return f.kind == fault::shorten && f.value < count ? f.value : count;
}

}  // namespace standin

#endif
