// STRADDLE.EXE: a test program whose fixups straddle page boundaries.  The
// immediate address of a mov sits across the first page boundary of the
// code, a call of DosExit across the second, and a data word holding an
// address across the first page boundary of the data.  It checks that the
// two addresses agree, writes the message through DosWrite and ends with
// status 0 (3 if they differ).  Built with make_lx --zero-fixup-fields too,
// it shows that the loader, going by the fixups alone, puts every part of
// every field in its place.
asm(R"(
    .text
    .globl os2_start
os2_start:
    jmp 1f
    .org 0xffd
1:  movl $message, %ecx
    movl pointer, %edx
    cmpl %ecx, %edx
    jne 3f
    pushl $actual
    pushl $message_end - message
    pushl %edx
    pushl $1
    call DosWrite
    addl $16, %esp
    jmp 2f
3:  pushl $3
    pushl $1
    call DosExit
    .org 0x1ffa
2:  pushl $0
    pushl $1
    call DosExit

    .section .rodata
message:
    .ascii "Every fixup in its place.\r\n"
message_end:

    .data
    .org 0xffe
pointer:
    .long message

    .bss
actual:
    .long 0
    .previous
)");
