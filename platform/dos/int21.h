// The one door to DOS: every service of the DOS binding is a call of int21()
// with a register block.  The real program issues interrupt 21h; the host
// build links a stand-in that does the same on POSIX files.
#ifndef ZOREK_DOS_INT21_H
#define ZOREK_DOS_INT21_H

#include <stdint.h>

namespace dos {

struct int21_registers {
    uint16_t ax, bx, cx, dx, si, di;
    // The buffer or path of the calls that take one in DS:DX.  A .COM program
    // runs with DS already on its one segment, so the real interrupt loads DX
    // with this pointer's offset; the stand-in uses the pointer as it is.
    void* ds_dx;
};

// Issues interrupt 21h with the registers and returns the carry flag: true
// when DOS reports a failure, with the DOS error code in ax.
bool int21(int21_registers& r);

}  // namespace dos

#endif
