// Start-up of the .COM program.  DOS enters at offset 100h with CS, DS, ES
// and SS on the program segment prefix and SP near the top of the segment;
// it clears nothing.  The start-up makes the state the compiled code assumes,
// hands main() the program's path and the split command tail, and ends the
// process with main()'s result.
#include <stdint.h>

#include "../../command_line.h"
#include "../../platform.h"

extern "C" {

// Fields of the program segment prefix, placed by the linker script.
extern const uint16_t psp_environment;       // segment of the environment
extern const uint8_t psp_command_tail[128];  // length, text, CR

// The tool's entry function, main(argc, argv).  C++ does not let a program
// call main by that name, so the start-up reaches it under another.
int program_main(int argc, char** argv) __asm__("main");

[[noreturn]] void start_program();
}

// The first code of the image.  The compiled code addresses its stack
// through ESP, so the upper half must be zero, and it wants the direction
// flag clear and 4-byte stack alignment; .bss is cleared here, before any
// compiled code could read it.  Calls are 32-bit near calls in this mode.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    andl $-4, %esp
    movw $bss_start, %di
    movw $bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll start_program
    .previous
)");

namespace {

// A DOS path is at most 64 characters with its drive; more is cut off.
char program_path[80];
// The tail's text, split in place; it has room for the text and a NUL.
char tail[128];
// argv[0], one argument for every two characters of the tail, the null.
char* arguments[2 + 126 / 2];

uint8_t environment_byte(uint16_t segment, uint16_t offset) {
    uint8_t b;
    asm("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(b) : "r"(segment), "r"(uint32_t{offset}));
    return b;
}

// The environment is a run of NUL-terminated strings closed by an empty
// one; behind it DOS 3.0 and later put a word count and the program's fully
// qualified path.
void take_program_path() {
    const uint16_t segment = psp_environment;
    if (segment == 0) return;
    uint16_t at = 0;
    while (environment_byte(segment, at) != 0) {
        while (environment_byte(segment, at) != 0) {
            if (++at >= 0x8000) return;
        }
        ++at;
    }
    ++at;
    if (environment_byte(segment, at) == 0 && environment_byte(segment, at + 1) == 0) return;
    at += 2;
    for (unsigned k = 0; k < sizeof program_path - 1; ++k) {
        char c = static_cast<char>(environment_byte(segment, static_cast<uint16_t>(at + k)));
        if (c == 0) break;
        program_path[k] = c;
    }
}

}  // namespace

extern "C" void start_program() {
    take_program_path();
    int length = psp_command_tail[0];
    if (length > 126) length = 126;
    for (int k = 0; k < length; ++k) tail[k] = static_cast<char>(psp_command_tail[1 + k]);
    arguments[0] = program_path;
    const int max_args = static_cast<int>(sizeof arguments / sizeof arguments[0]) - 2;
    int argc =
        1 + sys::split_command_line(tail, length, sys::split_at_quote, arguments + 1, max_args);
    arguments[argc] = 0;
    sys::exit_process(program_main(argc, arguments));
}
