// ERRTO.COM: the DOS test launcher.  Runs a DOS program with its standard
// error in a file, which DOSBox's shell cannot redirect by itself, with the
// environment and the surroundings a job file asks for.
//
//   ERRTO jobfile
//
// The job file, each line ending in CR LF:
//
//   the error file's path, or "="
//   the status file's path
//   any number of option lines, each beginning with '+':
//     +CMDLINE=<value>   the program's environment gets CMDLINE=<value> (the
//                        value may be empty)
//     +LOCK <offset> <length> <path>
//                        before the run, path is opened deny-none read/write
//                        (3D42h) and the range locked (5C00h); offset and
//                        length in decimal, up to 32 bits.  After the run
//                        the range is unlocked (5C01h) and the file closed.
//                        At most four of them.
//     +DOTS              before the run, the largest free block of memory,
//                        where DOS loads the program, is filled with '.', so
//                        that the program meets '.' wherever it reads memory
//                        it has not written.  The block must hold 64 KiB.
//     +CALLS <path>      the program's calls of interrupt 21h are noted,
//                        and written to path after the run (below).
//   the program's path
//   and then the program's command tail: all the rest of the file.
//
// The tail goes to the program exactly as it is in the file, so that no
// shell changes a byte of it; a tail longer than 126 bytes goes as DOS hands
// over a line too long for the program segment prefix: its first 126 bytes
// and the length byte 7Fh.
//
// The program's environment is ERRTO's own, less any CMDLINE variable (a
// shell may have set one for ERRTO), plus the CMDLINE of a +CMDLINE line:
// the strings, the empty string that ends them, the word 1 and the
// program's fully qualified path (function 60h, else the path as given), as
// DOS sets up an environment.  FreeDOS and DOSBox copy the strings and put
// a count and path of their own behind them.
//
// The error file is created (or emptied) and made handle 2; an error file
// named "=" makes handle 2 standard output instead, so that both streams go
// to one file in the order of their writes.  Standard output and the other
// handles are passed on as ERRTO got them.  When the program has ended, its
// exit status is written to the status file in decimal, and ERRTO ends with
// it too (DOSBox's shell can only compare ERRORLEVEL, not show it).  Each
// +LOCK adds a line to the status file, in the order of the job file:
// "unlock 0" when the unlock succeeded, else "unlock <DOS error>" (SHARE
// may refuse the unlock after a critical error, and the caller wants to see
// that).  The lines are separated by CR LF; the last has no line end.
//
// With +CALLS, the interrupt 21h vector points at ERRTO's own handler for
// the program's run only: it is set (2521h, the old one got with 3521h)
// just before the program is started and put back as soon as it has ended,
// whether it could be started or not.  The handler notes the registers of
// every call made from a code segment other than ERRTO's (ERRTO's own, the
// start and the vector's restoring among them, go on unnoted), hands the
// call on to the old vector as an interrupt would, notes what comes back,
// and returns it to the caller with the caller's own interrupt flag.  The
// notes live in ERRTO's memory, which DOS keeps while the program runs;
// the handler reaches them through CS, whatever DS and SS the program has,
// and uses a few words of the program's stack.  A call that makes another
// before it returns (a critical-error handler's) gets the note before it.
// The calls file has a line for each call, in the order they were made:
//
//   AX BX CX DX SI DI DS CS:IP -> AX CX DX FLAGS
//
// each a word in four hex digits: the registers the call was made with, the
// caller's DS and return address, then AX, CX and DX as DOS left them and
// the flags it answered with (bit 0 the carry).  A call that did not come
// back (4Ch ends the program) has "-> none".  Past 256 calls the count of
// those not noted is the last line: "<n> more calls".
//
// ERRTO's own trouble (a bad job file, a failed open or lock, too little
// memory) is status 255 with a line on standard error, and no status file.
#include <stddef.h>
#include <stdint.h>

#include "dos/int21.h"

extern "C" {
// A stack of our own inside the image, so that the memory behind it can be
// given back for the program to run in.
alignas(4) char errto_stack[1024];
extern const uint8_t psp_command_tail[128];
extern const uint16_t psp_environment;
extern uint8_t bss_end[];
[[noreturn]] void errto_main();
// Takes its arguments on the stack, whatever the build passes in registers.
__attribute__((regparm(0))) int exec_program(const char* path, void* block);
// The byte at segment:offset, outside the program's own segment.
__attribute__((regparm(3))) uint8_t far_byte(uint16_t segment, uint16_t offset);
// Fills paragraphs * 16 bytes from segment:0 on with '.'.
__attribute__((regparm(3))) void fill_dots(uint16_t segment, uint16_t paragraphs);

// The notes of +CALLS, which note_call (below) takes, at the offsets it
// writes them.
struct call_note {
    uint16_t ax, bx, cx, dx, si, di, ds, cs, ip;  // as the call was made
    uint16_t ax_out, cx_out, dx_out;              // as DOS left them
    uint16_t flags_out;                           // 0: the call has not come back
    uint16_t unused[3];
};
call_note call_notes[256];
uint16_t call_notes_taken;  // the calls the handler has seen, noted or not
uint16_t old_int21[2];      // offset, segment
// The vector set to note_call, and put back.
void hook_calls();
void unhook_calls();
}

static_assert(sizeof(call_note) == 32 && offsetof(call_note, ip) == 16 &&
                  offsetof(call_note, flags_out) == 24,
              "a note as note_call writes it");
static_assert(sizeof call_notes / sizeof call_notes[0] == 256, "the room note_call assumes");

namespace {

struct exec_block {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
} __attribute__((packed));

char job[4096];
char child_tail[128];  // length, text, CR
char full_path[128];   // the program's path as function 60h gives it

// The program's environment, on a paragraph of its own within the room.
char environment_room[16 + 8192];

struct held_lock {
    const char* path;
    uint32_t offset, length;
    uint16_t handle;
    uint16_t unlock_error;  // 0: unlocked
};
held_lock locks[4];
int lock_count;

uint16_t call(uint16_t ax, uint16_t bx, uint16_t cx, void* ds_dx, bool* failed) {
    dos::int21_registers r = {ax, bx, cx, 0, 0, 0, ds_dx};
    *failed = dos::int21(r);
    return r.ax;
}

// Function 5Ch, AL = 0 (lock) or 1 (unlock): 0, or the DOS error.
uint16_t record_locking(uint16_t ax, const held_lock& l) {
    dos::int21_registers r = {};
    r.ax = ax;
    r.bx = l.handle;
    r.cx = static_cast<uint16_t>(l.offset >> 16);
    r.dx = static_cast<uint16_t>(l.offset);
    r.si = static_cast<uint16_t>(l.length >> 16);
    r.di = static_cast<uint16_t>(l.length);
    return dos::int21(r) ? r.ax : 0;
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

// The next line of the job file from at, ended by CR LF, which becomes a NUL;
// at moves behind it.  Null when there is no such line.
char* take_line(int length, int& at) {
    char* line = job + at;
    while (at + 1 < length && !(job[at] == '\r' && job[at + 1] == '\n')) ++at;
    if (at + 1 >= length) return nullptr;
    job[at] = 0;
    at += 2;
    return line;
}

bool begins(const char* text, const char* with) {
    for (; *with; ++text, ++with)
        if (*text != *with) return false;
    return true;
}

// A decimal number of up to 32 bits and the blanks behind it.
bool take_number(const char*& at, uint32_t& value) {
    value = 0;
    const char* first = at;
    for (; *at >= '0' && *at <= '9'; ++at) {
        const uint32_t digit = static_cast<uint32_t>(*at - '0');
        if (value > (0xFFFFFFFFu - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (at == first || *at != ' ') return false;
    while (*at == ' ') ++at;
    return true;
}

// "<offset> <length> <path>", behind "+LOCK ".
bool take_lock(const char* at) {
    if (lock_count == static_cast<int>(sizeof locks / sizeof locks[0])) return false;
    held_lock& l = locks[lock_count];
    if (!take_number(at, l.offset) || !take_number(at, l.length) || *at == 0) return false;
    l.path = at;
    ++lock_count;
    return true;
}

void put_number(char*& at, uint32_t value) {
    char digits[10];
    int k = sizeof digits;
    do {
        digits[--k] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (k < static_cast<int>(sizeof digits)) *at++ = digits[k++];
}

void put_text(char*& at, const char* text) {
    while (*text) *at++ = *text++;
}

void put_word(char*& at, uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) *at++ = "0123456789ABCDEF"[(value >> shift) & 15];
}

// The notes of +CALLS into the file, a line for each call.
void write_calls(const char* path) {
    bool failed;
    const uint16_t fh = call(0x3c00, 0, 0, const_cast<char*>(path), &failed);
    if (failed) trouble("ERRTO: cannot create the calls file\r\n");
    const uint16_t room = sizeof call_notes / sizeof call_notes[0];
    const uint16_t noted = call_notes_taken < room ? call_notes_taken : room;
    for (uint16_t k = 0; k < noted; ++k) {
        const call_note& n = call_notes[k];
        char line[64];
        char* at = line;
        const uint16_t made[] = {n.ax, n.bx, n.cx, n.dx, n.si, n.di, n.ds};
        for (uint16_t word : made) {
            put_word(at, word);
            *at++ = ' ';
        }
        put_word(at, n.cs);
        *at++ = ':';
        put_word(at, n.ip);
        put_text(at, " ->");
        if (n.flags_out == 0) {
            put_text(at, " none");
        } else {
            const uint16_t answer[] = {n.ax_out, n.cx_out, n.dx_out, n.flags_out};
            for (uint16_t word : answer) {
                *at++ = ' ';
                put_word(at, word);
            }
        }
        put_text(at, "\r\n");
        call(0x4000, fh, static_cast<uint16_t>(at - line), line, &failed);
        if (failed) trouble("ERRTO: cannot write the calls file\r\n");
    }
    if (call_notes_taken > noted) {
        char line[24];
        char* at = line;
        put_number(at, call_notes_taken - noted);
        put_text(at, " more calls\r\n");
        call(0x4000, fh, static_cast<uint16_t>(at - line), line, &failed);
        if (failed) trouble("ERRTO: cannot write the calls file\r\n");
    }
    call(0x3e00, fh, 0, 0, &failed);
}

uint16_t our_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// The program's environment block; returns its segment.  cmdline is the
// value of a +CMDLINE line, or null.
uint16_t make_environment(const char* cmdline, const char* program) {
    // The linker places .bss on 4 bytes, whatever alignment the compiler
    // assumes of the array: its address is taken as the compiler cannot see.
    uintptr_t room = reinterpret_cast<uintptr_t>(environment_room);
    asm("" : "+r"(room));
    char* const begin = environment_room + (16 - room % 16);
    char* const end = environment_room + sizeof environment_room;
    char* at = begin;
    const uint16_t ours = psp_environment;
    // ERRTO's own strings but CMDLINE, up to the empty string that ends them.
    for (uint16_t from = 0; ours != 0 && from < 0x8000 && far_byte(ours, from) != 0;) {
        char* const string = at;
        char c;
        do {
            if (at == end || from == 0x8000) trouble("ERRTO: environment too large\r\n");
            c = static_cast<char>(far_byte(ours, from++));
            *at++ = c;
        } while (c != 0);
        if (begins(string, "CMDLINE=")) at = string;
    }
    // Function 60h: the fully qualified path, as DOS puts it behind the
    // strings.
    dos::int21_registers r = {};
    r.ax = 0x6000;
    r.si = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(program));
    r.di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(full_path));
    if (dos::int21(r)) {
        char* copy = full_path;
        for (const char* p = program; *p && copy < full_path + sizeof full_path - 1;)
            *copy++ = *p++;
        *copy = 0;
    }
    int needed = 1 + 2;
    for (const char* p = full_path; *p; ++p) ++needed;
    if (cmdline)
        for (const char* p = cmdline; *p; ++p) ++needed;
    if (end - at < needed + (cmdline ? 9 : 0) + 1) trouble("ERRTO: environment too large\r\n");
    if (cmdline) {
        put_text(at, "CMDLINE=");
        put_text(at, cmdline);
        *at++ = 0;
    }
    *at++ = 0;
    *at++ = 1;
    *at++ = 0;
    put_text(at, full_path);
    *at = 0;
    return static_cast<uint16_t>(our_segment() + reinterpret_cast<uintptr_t>(begin) / 16);
}

// Function 48h with more than there is gives the largest free block's size.
void fill_free_memory_with_dots() {
    bool failed;
    dos::int21_registers r = {};
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    dos::int21(r);
    const uint16_t paragraphs = r.bx;
    if (paragraphs < 0x1000) trouble("ERRTO: less than 64 KiB free for +DOTS\r\n");
    const uint16_t segment = call(0x4800, paragraphs, 0, 0, &failed);
    if (failed) trouble("ERRTO: cannot allocate the memory for +DOTS\r\n");
    fill_dots(segment, paragraphs);
    // Function 49h: the block's segment in ES.
    asm volatile(
        "pushw %%es\n\t"
        "movw %1, %%es\n\t"
        "movb $0x49, %%ah\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "=a"(r.ax)
        : "r"(segment)
        : "cc", "memory");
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

// note_call, the handler of interrupt 21h while the program runs.  On its
// stack, from BP: the caller's BP, IP, CS and flags.  A call from ERRTO's
// own code segment, or one past the room, goes on to the old vector as it
// came.  Any other gets the next note, and goes on to the old vector with
// the caller's flags below a far return address, as an interrupt would
// have it (DOS comes back with IRET or RETF 2 alike), the address of its
// note kept on the stack.  What comes back is noted, and the status flags
// DOS answered with are put into the caller's flags, which IRET restores.
asm(R"(
    .section .text.note_call,"ax",@progbits
note_call:
    pushw %bp
    movw %sp, %bp
    pushw %bx
    movw %cs, %bx
    cmpw %bx, 4(%bp)
    je 1f
    movw %cs:call_notes_taken, %bx
    incw %cs:call_notes_taken
    cmpw $256, %bx
    jb 2f
1:  popw %bx
    popw %bp
    ljmpw *%cs:old_int21
2:  shlw $5, %bx
    addw $call_notes, %bx
    movw %ax, %cs:0(%bx)
    pushw -2(%bp)
    popw %cs:2(%bx)
    movw %cx, %cs:4(%bx)
    movw %dx, %cs:6(%bx)
    movw %si, %cs:8(%bx)
    movw %di, %cs:10(%bx)
    movw %ds, %cs:12(%bx)
    pushw 4(%bp)
    popw %cs:14(%bx)
    pushw 2(%bp)
    popw %cs:16(%bx)
    movw $0, %cs:24(%bx)
    xchgw %bx, -2(%bp)
    pushw 6(%bp)
    movw 0(%bp), %bp
    lcallw *%cs:old_int21
    # From BP: BP as DOS left it, DOS's flags, the note's address, the
    # caller's BP, IP, CS and flags.
    pushfw
    pushw %bp
    movw %sp, %bp
    pushw %bx
    movw 4(%bp), %bx
    movw %ax, %cs:18(%bx)
    movw %cx, %cs:20(%bx)
    movw %dx, %cs:22(%bx)
    pushw 2(%bp)
    popw %cs:24(%bx)
    movw 2(%bp), %bx
    andw $0x08d5, %bx
    andw $0xf72a, 12(%bp)
    orw %bx, 12(%bp)
    popw %bx
    popw %bp
    addw $6, %sp
    iretw

    .section .text.hook_calls,"ax",@progbits
    .globl hook_calls
hook_calls:
    pushw %es
    pushl %ebx
    movw $0x3521, %ax
    int $0x21
    movw %bx, old_int21
    movw %es, old_int21+2
    movw $0x2521, %ax
    movw $note_call, %dx
    int $0x21
    popl %ebx
    popw %es
    retl

    .section .text.unhook_calls,"ax",@progbits
    .globl unhook_calls
unhook_calls:
    pushw %ds
    movw $0x2521, %ax
    ldsw old_int21, %dx
    int $0x21
    popw %ds
    retl
    .previous
)");

// far_byte: the segment in AX, the offset in DX.  fill_dots: the segment in
// AX, the count of paragraphs in DX; 64 KiB at a time, the segment moving on
// by 1000h paragraphs.
asm(R"(
    .section .text.far_byte,"ax",@progbits
    .globl far_byte
far_byte:
    pushw %es
    movw %ax, %es
    movzwl %dx, %edx
    movzbl %es:(%edx), %eax
    popw %es
    retl

    .section .text.fill_dots,"ax",@progbits
    .globl fill_dots
fill_dots:
    pushl %edi
    pushl %ebx
    pushw %es
    movw %ax, %bx
    movw $0x2e2e, %ax
1:  testw %dx, %dx
    jz 3f
    movw $0x1000, %cx
    cmpw %cx, %dx
    jae 2f
    movw %dx, %cx
2:  subw %cx, %dx
    movw %bx, %es
    addw %cx, %bx
    shlw $3, %cx
    xorw %di, %di
    rep stosw
    jmp 1b
3:  popw %es
    popl %ebx
    popl %edi
    retl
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
    if (length == sizeof job) trouble("ERRTO: job file too long\r\n");
    call(0x3e00, fh, 0, 0, &failed);

    int at = 0;
    const char* const error_path = take_line(length, at);
    const char* const status_path = take_line(length, at);
    if (!error_path || !status_path || !*error_path || !*status_path)
        trouble("ERRTO: bad job file\r\n");
    const char* cmdline = nullptr;
    const char* calls_path = nullptr;
    bool dots = false;
    while (at < length && job[at] == '+') {
        const char* const option = take_line(length, at);
        if (!option) trouble("ERRTO: bad job file\r\n");
        if (begins(option, "+CMDLINE=")) {
            cmdline = option + 9;
        } else if (begins(option, "+LOCK ")) {
            if (!take_lock(option + 6)) trouble("ERRTO: bad +LOCK line\r\n");
        } else if (begins(option, "+DOTS") && option[5] == 0) {
            dots = true;
        } else if (begins(option, "+CALLS ") && option[7] != 0) {
            calls_path = option + 7;
        } else {
            trouble("ERRTO: unknown option line\r\n");
        }
    }
    const char* const program_path = take_line(length, at);
    if (!program_path || !*program_path) trouble("ERRTO: bad job file\r\n");
    n = 0;
    while (at < length && n < 126) child_tail[1 + n++] = job[at++];
    child_tail[0] = static_cast<char>(at < length ? 0x7F : n);
    child_tail[1 + n] = '\r';

    const uint16_t environment = make_environment(cmdline, program_path);

    for (int k = 0; k < lock_count; ++k) {
        held_lock& l = locks[k];
        l.handle = call(0x3d42, 0, 0, const_cast<char*>(l.path), &failed);
        if (failed) trouble("ERRTO: cannot open the file to lock\r\n");
        if (record_locking(0x5c00, l) != 0) trouble("ERRTO: cannot lock the range\r\n");
    }

    if (error_path[0] == '=' && error_path[1] == 0) {
        call(0x4600, 1, 2, 0, &failed);  // handle 2 becomes standard output
    } else {
        fh = call(0x3c00, 0, 0, const_cast<char*>(error_path), &failed);  // normal attribute
        if (failed) trouble("ERRTO: cannot create the error file\r\n");
        call(0x4600, fh, 2, 0, &failed);  // handle 2 becomes the file
        call(0x3e00, fh, 0, 0, &failed);
    }
    if (failed) trouble("ERRTO: cannot redirect standard error\r\n");

    if (dots) fill_free_memory_with_dots();

    const uint16_t segment = our_segment();
    exec_block block = {environment, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(child_tail)),
                        segment,     0x5c,
                        segment,     0x6c,
                        segment};
    if (calls_path) hook_calls();
    const int ran = exec_program(program_path, &block);
    if (calls_path) unhook_calls();
    if (ran & 0x10000) trouble("ERRTO: cannot run the program\r\n");
    const uint8_t status = static_cast<uint8_t>(call(0x4d00, 0, 0, 0, &failed));

    for (int k = 0; k < lock_count; ++k) {
        locks[k].unlock_error = record_locking(0x5c01, locks[k]);
        call(0x3e00, locks[k].handle, 0, 0, &failed);
    }

    if (calls_path) write_calls(calls_path);

    char text[3 + 4 * 16];
    char* end = text;
    put_number(end, status);
    for (int k = 0; k < lock_count; ++k) {
        put_text(end, "\r\nunlock ");
        put_number(end, locks[k].unlock_error);
    }
    fh = call(0x3c00, 0, 0, const_cast<char*>(status_path), &failed);
    if (failed) trouble("ERRTO: cannot create the status file\r\n");
    call(0x4000, fh, static_cast<uint16_t>(end - text), text, &failed);
    call(0x3e00, fh, 0, 0, &failed);
    quit(status);
}
