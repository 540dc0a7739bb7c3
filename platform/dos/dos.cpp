// The DOS binding: every service is one call of interrupt 21h through
// int21(), DOS 3.0 or later.
//
// DOS record locks are mandatory where they exist at all: with file sharing
// support loaded, the system refuses reads and writes into a range another
// process has locked (lock violation).  Without it, function 5Ch is an
// invalid function, and the tool goes on unlocked, as such a system lets
// every program do.  A lock belongs to the handle; closing the handle with
// the range still locked is left undefined by DOS, which is why the tool
// always unlocks first.
//
// DOS hands out the lowest free handle, and a device (CON, NUL, AUX, ...)
// opens by name like a file: see shared/lowest_handle.cpp.
//
// This file is built unchanged for real DOS, freestanding: it uses nothing
// but int21() and the project's own headers.
#include "dos/int21.h"
#include "shared/binding.h"

namespace sys {
namespace {

// The one place that turns a lock failure into what the logic knows.
lock_result lock_failure(uint16_t error) {
    switch (error) {
    case dos::error::invalid_function:  // no file sharing support loaded
        return lock_unsupported;
    case dos::error::lock_violation:  // another process holds the range
    case dos::error::sharing_violation:
    default:  // anything unforeseen: write nothing
        return lock_held;
    }
}

dos::int21_registers registers(uint16_t ax, file_handle fh = 0) {
    dos::int21_registers r = {};
    r.ax = ax;
    r.bx = static_cast<uint16_t>(fh);
    return r;
}

// Function 5Ch with AL = 0 (lock) or 1 (unlock): offset in CX:DX, length in
// SI:DI.
bool record_locking(uint16_t ax, file_handle fh, int32_t offset, int32_t length, uint16_t& error) {
    dos::int21_registers r = registers(ax, fh);
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFF);
    r.si = static_cast<uint16_t>(static_cast<uint32_t>(length) >> 16);
    r.di = static_cast<uint16_t>(static_cast<uint32_t>(length) & 0xFFFF);
    bool failed = dos::int21(r);
    error = r.ax;
    return !failed;
}

// Functions 3Fh and 40h: handle in BX, count in CX, buffer at DS:DX.
int transfer(uint16_t ax, file_handle fh, const void* buffer, int count) {
    dos::int21_registers r = registers(ax, fh);
    r.cx = static_cast<uint16_t>(count);
    r.ds_dx = const_cast<void*>(buffer);
    if (dos::int21(r)) return -1;
    return static_cast<int>(r.ax);
}

// IOCTL Get Device Information: bit 7 of DX set for a character device.  A
// handle DOS cannot place counts as one.
bool is_device(file_handle fh) {
    dos::int21_registers r = registers(0x4400, fh);
    return dos::int21(r) || (r.dx & 0x80) != 0;
}

}  // namespace

// The FreeDOS kernel 2043 looks at the byte in front of the path it is
// given: when that is a '.', it resolves ".\X" as "..\X".  In front of the
// run's paths lies whatever the memory held before (a program before this
// one, a user record not yet read), so every path goes to DOS copied behind
// a NUL byte that stays there.  The run's paths are at most 127 characters;
// a longer one would have to be cut, and opens nothing.
namespace {
char guarded_path[1 + 128];
}

// A PC with one floppy drive calls it A: and B: both.  Asked for a file on
// the letter not in use, DOS writes "Insert diskette for drive B: and press
// any key" on the screen and waits for a key, which nobody presses at a
// headless node; that is no critical error, so the handler of the start-up
// never sees it.  So before a path that names a drive goes to DOS, IOCTL
// Get Logical Drive Map (440Eh, the drive in BL, 1 for A:) is asked: AL is
// 0 when the drive has no other letter, else the letter in use, and a path
// on any other letter is one the run cannot open.  The map is left as it
// was.  A DOS before 3.2 has no such call (invalid function), and a letter
// DOS does not know fails the same way: either way the open goes ahead and
// says what there is to say.
bool on_letter_not_in_use(const char* path) {
    const uint8_t drive = static_cast<uint8_t>((path[0] | 0x20) - 'a' + 1);
    if (static_cast<uint8_t>(drive - 1) >= 26 || path[1] != ':') return false;
    dos::int21_registers r = registers(0x440E);
    r.bx = drive;
    if (dos::int21(r)) return false;
    const uint8_t in_use = static_cast<uint8_t>(r.ax & 0xFF);
    return in_use != 0 && in_use != drive;
}

// Function 3Dh, mode byte: deny-none sharing (0x40) with read (0) or
// read/write (2) access; the inherit bit stays clear.
file_handle open_handle(const char* path, access_mode mode) {
    char* const copy = guarded_path + 1;
    for (int n = 0; (copy[n] = path[n]) != 0;)
        if (++n == 128) return no_file;
    if (on_letter_not_in_use(copy)) return no_file;
    dos::int21_registers r = registers(mode == read_write ? 0x3D42 : 0x3D40);
    r.ds_dx = copy;
    if (dos::int21(r)) return no_file;
    return static_cast<file_handle>(r.ax);
}

bool is_disk_file(file_handle fh) { return !is_device(fh); }

extern const bool crlf_line_ends = true;

file_handle open_shared(const char* path, access_mode mode) {
    return open_off_standard_handles(path, mode);
}

int read_file(file_handle fh, void* buffer, int count) {
    return transfer(0x3F00, fh, buffer, count);
}

int write_file(file_handle fh, const void* buffer, int count) {
    // A write of 0 bytes is how DOS cuts a file short at the file pointer;
    // here it must stay a request that changes nothing.
    if (count <= 0) return 0;
    return transfer(0x4000, fh, buffer, count);
}

int32_t seek_file(file_handle fh, int32_t offset) {
    // Function 42h, AL = 0: from the beginning, offset in CX:DX, the new
    // position back in DX:AX.
    dos::int21_registers r = registers(0x4200, fh);
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFF);
    if (dos::int21(r)) return -1;
    return static_cast<int32_t>((static_cast<uint32_t>(r.dx) << 16) | r.ax);
}

lock_result lock_region(file_handle fh, int32_t offset, int32_t length) {
    uint16_t error = 0;
    if (record_locking(0x5C00, fh, offset, length, error)) return lock_granted;
    return lock_failure(error);
}

int unlock_region(file_handle fh, int32_t offset, int32_t length) {
    uint16_t error = 0;
    return record_locking(0x5C01, fh, offset, length, error) ? 0 : -1;
}

// Function 68h, Commit File (DOS 3.3 and later): DOS writes its buffers of
// the file out to the disk, or a redirector to the server.  An older DOS
// answers invalid function, and has nothing more to do.
int flush_file(file_handle fh) {
    dos::int21_registers r = registers(0x6800, fh);
    return !dos::int21(r) || r.ax == dos::error::invalid_function ? 0 : -1;
}

// With BREAK ON, DOS looks for Ctrl-C and Ctrl-Break as every call of
// interrupt 21h begins and, finding one, ends the program through interrupt
// 23h: pressed during the record's write, that would be at the unlock, and
// the range would stay locked.  With BREAK OFF it looks only in console
// calls, which the section makes none of.  So the section gets BREAK's state
// (function 33h, AL = 0: DL), turns it off (AL = 1, DL = 0) and at its end
// puts back what it was (AL = 1, DL as it was): a break pressed meanwhile is
// seen after the unlock.  Getting and setting BREAK cannot fail.  A hang-up
// is nothing a DOS program sees, and a write is done whole or not begun.
namespace {
uint16_t break_outside;
// Only AX and DX are set here, and DOS changes no other register; ds_dx
// stays null, so that DX goes to DOS as it is.
dos::int21_registers break_call;

uint16_t break_checking(uint16_t ax, uint16_t dl) {
    break_call.ax = ax;
    break_call.dx = dl;
    dos::int21(break_call);
    return break_call.dx;
}
}  // namespace

void defer_termination() {
    break_outside = break_checking(0x3300, 0);
    break_checking(0x3301, 0);
}

void allow_termination() { break_checking(0x3301, break_outside); }

int close_file(file_handle fh) {
    dos::int21_registers r = registers(0x3E00, fh);
    return dos::int21(r) ? -1 : 0;
}

void raw_console_write(stream s, const char* bytes, int length) {
    if (length > 0) transfer(0x4000, s, bytes, length);
}

// A handle DOS cannot place is written unbuffered: nothing waits.
bool output_is_device() { return is_device(standard_output); }

void exit_process(int status) {
    console_flush();
    dos::int21_registers r = registers(static_cast<uint16_t>(0x4C00 | (status & 0xFF)));
    // Function 4Ch does not come back; the loop only tells the compiler so.
    for (;;) dos::int21(r);
}

}  // namespace sys
