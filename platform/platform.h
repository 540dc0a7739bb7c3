// The few services zorek needs of the operating system.
//
// Every program links exactly one binding of this header, and the binding
// owns the program's entry:
//   platform/posix/  POSIX system calls (the native zorek)
//   platform/os2/    the OS/2 control-program services (DosOpen and friends)
//   platform/dos/    DOS interrupt 21h (real/: the .COM program's start-up)
//   platform/win32/  KERNEL32 (zorek.exe, with its start-up)
// Code all bindings share (console buffering, the command-line splitter) is
// in platform/shared/; the string routines of the freestanding builds, which
// the logic uses too, are in runtime/, below both.  For
// the tests, the OS/2 and DOS bindings also run on this machine over POSIX
// stand-ins of those APIs (platform/standin/); the tagging logic never knows
// which one it has.
//
// What the logic may assume, whatever the binding:
//
// Files.  Handles are non-negative ints (small ones but on Windows), -1
// means failure.  Offsets and
// lengths are signed 32-bit byte counts from the start of the file; byte
// counts of a single request fit in 16 bits (int may be 16 bits wide).  Files
// are binary: bytes pass both ways unchanged.  Nothing ever waits, and the
// caller sees one request and its outcome; the only repeat is the POSIX
// binding's of a call that a signal interrupted before it did anything.
//
// Locking.  lock_region() asks once, without waiting, for an exclusive lock
// on a byte range against other processes, and says which of three things
// happened.  The locks are advisory on POSIX: they stop only other programs
// that ask for locks (or, on OS/2, DOS and Windows, that read or write the
// range: the systems themselves refuse I/O into a range another process has
// locked).
// The POSIX binding uses open-file-description locks where the system has
// them, so that closing some other descriptor of the same file does not drop
// the lock; with classic fcntl() locks it would.  Every lock a process holds
// goes away when the process ends, but the tool unlocks explicitly anyway:
// DOS leaves the outcome of ending a program with a locked region undefined.
//
// Console.  Two streams.  Standard error is unbuffered: every call is written
// at once.  Standard output is unbuffered when it is a character device (the
// console) and otherwise gathered in a 512-byte block that is written when
// full and by exit_process().  So, redirected, an error line reaches the
// screen before the output lines printed ahead of it.  The logic writes '\n'
// line ends; where the binding says its system wants CR LF (OS/2, DOS,
// Windows), the shared console code turns each into CR LF on the way out and
// changes no other byte; the POSIX binding's lines stay as they are.
//
// Start-up and exit.  The binding's program entry hands the tagging run,
// zorek_run(argc, argv) of src/zorek.h, the arguments, the first being the
// program's own path, and ends the process through exit_process() with its
// result; every early end of the run goes through exit_process() too.
// exit_process() writes out what standard output still holds, then ends the
// process; it closes no file itself, the system does that and drops the
// process's locks.
#ifndef ZOREK_PLATFORM_H
#define ZOREK_PLATFORM_H

#include <stdint.h>

namespace sys {

typedef int file_handle;
const file_handle no_file = -1;

enum access_mode { read_only, read_write };

// Opens an existing file, never creating or truncating it, with deny-none
// sharing: other programs may already hold it open, for writing too, and may
// go on reading and writing it.  Any failure (missing file, bad path, access
// denied, sharing conflict, no handle left) returns no_file at once.
file_handle open_shared(const char* path, access_mode mode);

// One read request at the current position: the count delivered (fewer near
// the end of the file, 0 at or past it), or -1 on error.
int read_file(file_handle fh, void* buffer, int count);

// One write request at the current position: the count written, or -1.
int write_file(file_handle fh, const void* buffer, int count);

// Positions absolutely from the start of the file.  A position past the end
// is accepted; a read there delivers 0.  Returns the new position or -1.
int32_t seek_file(file_handle fh, int32_t offset);

enum lock_result {
    lock_granted,      // the range is ours until unlock_region()
    lock_held,         // another process holds (part of) the range
    lock_unsupported,  // this system or file cannot lock at all
};

// Exclusive lock on [offset, offset + length), asked for once, never waited
// for.  lock_held and lock_unsupported are told apart because they call for
// different handling: a held range must not be written, while a system
// without locking (DOS without file sharing support) still has to work.
// Any failure the binding cannot place is reported as lock_held, the answer
// that makes the caller write nothing.
lock_result lock_region(file_handle fh, int32_t offset, int32_t length);

// Releases a range that lock_region() granted: 0, or -1.
int unlock_region(file_handle fh, int32_t offset, int32_t length);

// Hands what the system still holds of the file's written bytes to the
// file's storage (the disk, or the file server), so that a program on
// another machine that reads the file after the unlock reads them: 0, or -1
// when that failed (an error of the disk, a disk found full only now, a
// server gone).  The write-back asks for it between the write and the
// unlock; without it a network client's cache may still hold the record
// when the next node, granted the lock, reads the old one from the server.
// A system or file that has no such call, or cannot flush (DOS before 3.3),
// answers 0: there is nothing more to be done.
int flush_file(file_handle fh);

// The section in which the caller's record is locked, read and written back:
// from defer_termination() to allow_termination(), nothing the system lets a
// program hold back (a hang-up, an interrupt, a request to terminate, any
// other POSIX signal but SIGKILL and SIGSTOP, those the C library keeps for
// itself included; a console's Ctrl-C, Ctrl-Break or close) ends the
// process; one that arrives meanwhile takes effect at allow_termination(),
// when the record is whole and unlocked.  A write ended half-way would leave
// the record part new, part old.  An end that no program can hold back
// (SIGKILL, a power cut) still can.  Calls pair up and do not nest; neither
// touches a file.
void defer_termination();
void allow_termination();

// Releases the handle: 0, or -1.
int close_file(file_handle fh);

enum stream { standard_output = 1, standard_error = 2 };

// Writes length bytes of text to a console stream, '\n' for each line end.
// A failed console write is not reported.
void console_write(stream s, const char* text, int length);

// Writes out what standard output still holds, then ends the process with
// the status.  Does not return.
[[noreturn]] void exit_process(int status);

}  // namespace sys

#endif
