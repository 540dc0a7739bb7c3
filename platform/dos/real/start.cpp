// Start-up of the .COM program.  DOS enters at offset 100h with CS, DS, ES
// and SS on the program segment prefix and SP near the top of the segment;
// it clears nothing.  The start-up makes the state the compiled code assumes,
// hands zorek_run() the program's path and the split command tail, and ends
// the process with its result.
#include <stdint.h>

#include "platform.h"
#include "shared/command_line.h"
#include "zorek.h"

extern "C" {

// Filled in by the first code below, which also names them.  A DOS path is
// at most 64 characters with its drive; more is cut off.  The tail's text,
// split in place, has room for the text and a NUL.
[[gnu::used]] char program_path[80];
[[gnu::used]] char command_tail[128];

// Called with the length of the text in command_tail.
[[noreturn, gnu::used]] void start_program(int length);
}

// The first code of the image, 16-bit code written by hand.  The compiled
// code addresses its stack through ESP, so the upper half must be zero, and
// it wants the direction flag clear and 4-byte stack alignment; .bss is
// cleared here, before any compiled code could read it.
//
// The environment is a run of NUL-terminated strings closed by an empty one;
// behind it DOS 3.0 and later put a word count and the program's fully
// qualified path, which goes to program_path.  An environment segment of 0,
// a string that runs to 8000h or a count of 0 leaves the path empty.  The
// tail is a length byte, the text and a CR; at most 126 bytes of text are
// taken.
//
// Calls are 32-bit near calls in this mode.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    andl $-4, %esp
    movw $bss_start, %di
    movw $bss_size, %cx
    xorb %al, %al
    rep stosb

    movw psp_environment, %cx
    jcxz 5f
    movw %cx, %ds
    xorw %si, %si
1:  lodsb                       # the first byte of a string
    testb %al, %al
    jz 3f
2:  testw %si, %si              # the rest of it, up to 8000h
    js 5f
    lodsb
    testb %al, %al
    jnz 2b
    jmp 1b
3:  lodsw                       # the word count
    testw %ax, %ax
    jz 5f
    movw $program_path, %di
    movw $79, %cx
4:  lodsb
    testb %al, %al
    jz 5f
    stosb
    loop 4b
5:  pushw %cs
    popw %ds

    movw $psp_command_tail, %si
    lodsb
    cmpb $126, %al
    jbe 6f
    movb $126, %al
6:  movzbl %al, %eax
    movw %ax, %cx
    movw $command_tail, %di
    rep movsb
    calll start_program
    .previous
)");

namespace {

// argv[0], one argument for every character of the tail, the null: every
// argument begins with a byte of its own (a letter or the quote that opens
// it), so "" and x"" make as many arguments as the tail has bytes, and none
// is ever dropped.
char* arguments[2 + 126];

}  // namespace

extern "C" void start_program(int length) {
    arguments[0] = program_path;
    const int max_args = static_cast<int>(sizeof arguments / sizeof arguments[0]) - 2;
    // The null behind the last argument is the zero .bss gave the array.
    int argc = 1 + sys::split_command_line(command_tail, length, sys::split_at_quote, arguments + 1,
                                           max_args);
    sys::exit_process(zorek_run(argc, arguments));
}
