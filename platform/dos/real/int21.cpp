// The real door to DOS: interrupt 21h, issued from the .COM program's one
// segment.  DS, ES and SS all hold that segment from the start on, so a near
// pointer's offset is all DS:DX needs.
#include "../int21.h"

#include <stdint.h>

namespace dos {

bool int21(int21_registers& r) {
    uint16_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx, si = r.si, di = r.di;
    if (r.ds_dx != 0) dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(r.ds_dx));
    bool carry;
    // DOS is 16-bit code: it keeps the upper halves of the 32-bit registers
    // that the compiled code relies on, and changes memory behind our back.
    asm volatile("int $0x21"
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di)
                 :
                 : "memory");
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.si = si;
    r.di = di;
    return carry;
}

}  // namespace dos
