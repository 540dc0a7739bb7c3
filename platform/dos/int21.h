// The one door to DOS: every service of the DOS binding is a call of int21()
// with a register block.  The real program issues interrupt 21h; the host
// build links a stand-in that does the same on POSIX files.
#ifndef ZOREK_DOS_INT21_H
#define ZOREK_DOS_INT21_H

#include <stdint.h>

namespace dos {

// The DOS error codes the binding and its stand-in use: AX after a call that
// set the carry flag.  OS/2 has the same numbers (os2/doscalls.h).
namespace error {
const uint16_t invalid_function = 1;  // also: no file sharing support loaded
const uint16_t file_not_found = 2;
const uint16_t path_not_found = 3;
const uint16_t too_many_open_files = 4;
const uint16_t access_denied = 5;
const uint16_t invalid_handle = 6;
const uint16_t invalid_access = 12;  // a mode byte DOS does not know
const uint16_t invalid_drive = 15;
const uint16_t sharing_violation = 32;
const uint16_t lock_violation = 33;  // another process holds the range
}  // namespace error

struct int21_registers {
    uint16_t ax, bx, cx, dx, si, di;
    // The buffer or path of the calls that take one in DS:DX.  A .COM program
    // runs with DS already on its one segment, so the real interrupt loads DX
    // with this pointer's offset; the stand-in uses the pointer as it is.
    void* ds_dx;
};

// Issues interrupt 21h with the registers and returns the carry flag: true
// when DOS reports a failure, with the DOS error code in ax.
//
// In the real program int21 is written in assembly (platform/dos/real/
// int21.cpp) under its C name, with a convention of its own that this
// declaration states, whatever options the rest of the program is built
// with: the block's address in EAX, the carry back in AL, no argument on the
// stack.  The host's stand-in is an ordinary function.
#if defined(__i386__) && defined(__GNUC__)
#define ZOREK_INT21_CALL __attribute__((regparm(1)))
#else
#define ZOREK_INT21_CALL
#endif
extern "C" bool ZOREK_INT21_CALL int21(int21_registers& r);

}  // namespace dos

#endif
