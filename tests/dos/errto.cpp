// ERRTO.COM: runs a DOS program with its standard error in a file, which
// DOSBox's shell cannot redirect by itself.
//
//   ERRTO jobfile
//
// The job file holds four things: the error file's path, the status file's
// path and the program's path, each followed by CR LF, and then the
// program's command tail, all the rest of the file.  The tail goes to the
// program exactly as it is in the file, so that no shell changes a byte of
// it; a tail longer than 126 bytes goes as DOS hands over a line too long for
// the program segment prefix: its first 126 bytes and the length byte 7Fh.  The error file is
// created (or emptied) and made handle 2; an error file named "=" makes handle 2 standard output
// instead, so that both streams go to one file in the order of their writes. Standard output and
// the other handles are passed on as ERRTO got them. When the program has ended, its exit status is
// written to the status file in decimal, and ERRTO ends with it too (DOSBox's shell can only
// compare ERRORLEVEL, not show it).  ERRTO's own trouble is status 255 with a line on standard
// error, and no status file.
#include <stddef.h>
#include <stdint.h>

#include "dos/int21.h"

extern "C" {
// A stack of our own inside the image, so that the memory behind it can be
// given back for the program to run in.
alignas(4) char errto_stack[1024];
extern const uint8_t psp_command_tail[128];
extern uint8_t bss_end[];
[[noreturn]] void errto_main();
// Takes its arguments on the stack, whatever the build passes in registers.
__attribute__((regparm(0))) int exec_program(const char* path, void* block);
}

namespace {

struct exec_block {
    uint16_t environment;  // 0: a copy of ours
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
} __attribute__((packed));

char error_path[128];
char status_path[128];
char program_path[128];
char child_tail[128];  // length, text, CR

uint16_t call(uint16_t ax, uint16_t bx, uint16_t cx, void* ds_dx, bool* failed) {
    dos::int21_registers r = {ax, bx, cx, 0, 0, 0, ds_dx};
    *failed = dos::int21(r);
    return r.ax;
}

[[noreturn]] void quit(uint8_t status) {
    bool failed;
    call(static_cast<uint16_t>(0x4c00 | status), 0, 0, 0, &failed);
    for (;;) {
    }
}

[[noreturn]] void trouble(const char* text) {
    bool failed;
    uint16_t n = 0;
    while (text[n]) ++n;
    call(0x4000, 2, n, const_cast<char*>(text), &failed);
    quit(255);
}

char job[3 * 128];

// The next line of the job file from at, into text; at moves behind it.
bool take_line(int length, int& at, char* text) {
    int n = 0;
    while (at < length && job[at] != '\r' && n < 127) text[n++] = job[at++];
    text[n] = 0;
    if (at + 1 >= length || job[at] != '\r' || job[at + 1] != '\n') return false;
    at += 2;
    return n > 0;
}

uint16_t our_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

}  // namespace

// Clears .bss (the stack is part of it), moves onto the own stack, and goes.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movw $bss_start, %di
    movw $bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movl $errto_stack+1024, %esp
    calll errto_main
    .previous
)");

// Load and Execute Program.  DOS before 4.0 may return with every register
// changed, SS and SP included, so they are kept in the code segment.
asm(R"(
    .section .text.exec_program,"ax",@progbits
    .globl exec_program
exec_program:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 24(%esp), %edx
    movl 28(%esp), %ebx
    movw %sp, %cs:saved_sp
    movw %ss, %cs:saved_ss
    movw $0x4b00, %ax
    int $0x21
    cli
    movw %cs:saved_ss, %ss
    movw %cs:saved_sp, %sp
    sti
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    movzwl %ax, %eax
    jnc 1f
    orl $0x10000, %eax
1:  retl
    .section .data.exec_program,"aw",@progbits
saved_sp: .word 0
saved_ss: .word 0
    .previous
)");

extern "C" void errto_main() {
    bool failed;
    // Keep only the image, its .bss and the stack in it.
    uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(bss_end) + 15) >> 4);
    call(0x4a00, paragraphs, 0, 0, &failed);
    if (failed) trouble("ERRTO: cannot shrink its memory\r\n");

    // The job file's name is the whole tail but for its blanks.
    char job_path[128];
    int n = 0;
    for (int k = 1; k <= psp_command_tail[0] && k < 127; ++k)
        if (psp_command_tail[k] != ' ' && psp_command_tail[k] != '\t')
            job_path[n++] = static_cast<char>(psp_command_tail[k]);
    job_path[n] = 0;
    uint16_t fh = call(0x3d00, 0, 0, job_path, &failed);
    if (failed) trouble("usage: ERRTO jobfile\r\n");
    const int length = call(0x3f00, fh, sizeof job, job, &failed);
    if (failed) trouble("ERRTO: cannot read the job file\r\n");
    call(0x3e00, fh, 0, 0, &failed);
    int at = 0;
    if (!take_line(length, at, error_path) || !take_line(length, at, status_path) ||
        !take_line(length, at, program_path))
        trouble("ERRTO: bad job file\r\n");
    n = 0;
    while (at < length && n < 126) child_tail[1 + n++] = job[at++];
    child_tail[0] = static_cast<char>(at < length ? 0x7F : n);
    child_tail[1 + n] = '\r';

    if (error_path[0] == '=' && error_path[1] == 0) {
        call(0x4600, 1, 2, 0, &failed);  // handle 2 becomes standard output
    } else {
        fh = call(0x3c00, 0, 0, error_path, &failed);  // create, normal attribute
        if (failed) trouble("ERRTO: cannot create the error file\r\n");
        call(0x4600, fh, 2, 0, &failed);  // handle 2 becomes the file
        call(0x3e00, fh, 0, 0, &failed);
    }
    if (failed) trouble("ERRTO: cannot redirect standard error\r\n");

    const uint16_t segment = our_segment();
    exec_block block = {0,       static_cast<uint16_t>(reinterpret_cast<uintptr_t>(child_tail)),
                        segment, 0x5c,
                        segment, 0x6c,
                        segment};
    if (exec_program(program_path, &block) & 0x10000) trouble("ERRTO: cannot run the program\r\n");
    const uint8_t status = static_cast<uint8_t>(call(0x4d00, 0, 0, 0, &failed));

    char digits[3];
    int k = sizeof digits;
    uint8_t rest = status;
    do {
        digits[--k] = static_cast<char>('0' + rest % 10);
        rest = static_cast<uint8_t>(rest / 10);
    } while (rest != 0);
    fh = call(0x3c00, 0, 0, status_path, &failed);
    if (failed) trouble("ERRTO: cannot create the status file\r\n");
    call(0x4000, fh, static_cast<uint16_t>(static_cast<int>(sizeof digits) - k), digits + k,
         &failed);
    call(0x3e00, fh, 0, 0, &failed);
    quit(status);
}
