// POWEROFF.COM: ends a boot of the FreeDOS test bed with a status.
//
//   POWEROFF [n]
//
// Writes n (0 to 255, default 0) to I/O port F4h, where qemu's
// isa-debug-exit device ends the emulator with status 2n+1.  Without that
// device the write goes nowhere: the program then says so on standard error
// and ends with status 255, so that a boot on other hardware goes on to the
// shell's prompt.  A tail that is not such a number is status 255 too.
#include <stdint.h>

#include "dos/int21.h"

extern "C" {
extern const uint8_t psp_command_tail[128];
[[noreturn]] void power_off_main();
}

// No .bss and no stack of its own: the program only reads its tail.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    andl $-4, %esp
    calll power_off_main
    .previous
)");

namespace {

[[noreturn]] void quit(const char* text) {
    uint16_t n = 0;
    while (text[n]) ++n;
    dos::int21_registers r = {0x4000, 2, n, 0, 0, 0, const_cast<char*>(text)};
    dos::int21(r);
    r = {0x4cff, 0, 0, 0, 0, 0, 0};
    dos::int21(r);
    for (;;) {
    }
}

}  // namespace

extern "C" void power_off_main() {
    const int length = psp_command_tail[0] < 127 ? psp_command_tail[0] : 126;
    const uint8_t* c = psp_command_tail + 1;
    const uint8_t* end = c + length;
    while (c < end && (*c == ' ' || *c == '\t')) ++c;
    unsigned value = 0, digits = 0;
    for (; c < end && *c >= '0' && *c <= '9' && digits < 4; ++c, ++digits)
        value = value * 10 + static_cast<unsigned>(*c - '0');
    while (c < end && (*c == ' ' || *c == '\t')) ++c;
    if (c != end || value > 255) quit("usage: POWEROFF [0-255]\r\n");
    asm volatile("outb %b0, %w1" : : "a"(static_cast<uint8_t>(value)), "Nd"(uint16_t{0xf4}));
    quit("POWEROFF: no isa-debug-exit device at port F4h\r\n");
}
