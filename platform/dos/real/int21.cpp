// The real door to DOS: interrupt 21h, issued from the .COM program's one
// segment.  DS, ES and SS all hold that segment from the start on, so a near
// pointer's offset is all DS:DX needs.
#include "dos/int21.h"

#include <stddef.h>

namespace dos {

// The offsets that the code below uses.
static_assert(offsetof(int21_registers, ax) == 0 && offsetof(int21_registers, bx) == 2 &&
                  offsetof(int21_registers, cx) == 4 && offsetof(int21_registers, dx) == 6 &&
                  offsetof(int21_registers, si) == 8 && offsetof(int21_registers, di) == 10 &&
                  offsetof(int21_registers, ds_dx) == 12,
              "the register block as int21() reads and writes it");

}  // namespace dos

// int21(), written by hand in 16-bit code: loading and storing the register
// block through BP takes neither the address-size prefix nor the SIB byte
// that the compiler's 32-bit addressing of the same block costs.  The block's
// address comes in EAX and the carry flag goes back in AL, as the
// declaration in dos/int21.h says.  A pointer in ds_dx is an offset in the segment, so
// its lower half is all of it.  DOS is 16-bit code and keeps the upper halves
// of the 32-bit registers, so saving the lower halves of the registers that
// the compiled code expects kept is enough.  To the compiled code this is a
// call of a function it cannot see into, one that may read and write any
// memory, as the interrupt may.
asm(R"(
    .section .text.int21,"ax",@progbits
    .globl int21
int21:
    pushw %bx
    pushw %si
    pushw %di
    pushw %bp
    movw %ax, %bp
    movw 6(%bp), %dx
    movw 12(%bp), %cx
    jcxz 1f
    movw %cx, %dx
1:  movw 4(%bp), %cx
    movw 2(%bp), %bx
    movw 8(%bp), %si
    movw 10(%bp), %di
    movw 0(%bp), %ax
    int $0x21
    movw %ax, 0(%bp)
    movw %bx, 2(%bp)
    movw %cx, 4(%bp)
    movw %dx, 6(%bp)
    movw %si, 8(%bp)
    movw %di, 10(%bp)
    setc %al
    popw %bp
    popw %di
    popw %si
    popw %bx
    retl
    .previous
)");
