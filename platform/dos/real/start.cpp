// Start-up of the .COM program.  DOS enters at offset 100h with CS, DS, ES
// and SS on the program segment prefix and SP near the top of the segment;
// it clears nothing.  The start-up makes the state the compiled code assumes,
// hands zorek_run() the program's path and the split command tail, and ends
// the process with its result.
#include <stdint.h>

#include "platform.h"
#include "shared/command_line.h"
#include "string_routines.h"
#include "zorek.h"

// The most of CMDLINE's value that is taken, NUL included.
#define ZOREK_CMDLINE_ROOM 1024
#define ZOREK_TEXT(x) #x
#define ZOREK_NUMBER(x) ZOREK_TEXT(x)

extern "C" {

// Filled in by the first code below, which also names them.  A DOS path is
// at most 64 characters with its drive; more is cut off.  The tail's text,
// split in place, has room for the text and a NUL.  cmdline_size is 0 when
// the environment has no CMDLINE, FFFFh when its value does not fit in
// cmdline_text, else the value's length + 1.
[[gnu::used]] char program_path[80];
[[gnu::used]] char command_tail[128];
[[gnu::used]] char cmdline_text[ZOREK_CMDLINE_ROOM];
[[gnu::used]] uint16_t cmdline_size;

// Called with the length of the text in command_tail and the tail's length
// byte as DOS gave it.
[[noreturn, gnu::used]] void start_program(int length, int given);
}

// The first code of the image, 16-bit code written by hand.  The compiled
// code addresses its stack through ESP, so the upper half must be zero, and
// it wants the direction flag clear and 4-byte stack alignment; .bss is
// cleared here, before any compiled code could read it.
//
// The environment is a run of NUL-terminated strings closed by an empty one;
// behind it DOS 3.0 and later put a word count and the program's fully
// qualified path, which goes to program_path.  An environment segment of 0,
// a string that runs to 8000h or a count of 0 leaves the path empty.  A
// string that begins CMDLINE= has its value copied to cmdline_text (ES is
// the program's segment throughout).  The tail is a length byte, the text
// and a CR; at most 126 bytes of text are taken, and the length byte goes
// along as it is: 7Fh says the line was longer than a tail can hold.
//
// DOS turns some failures into critical errors (interrupt 24h): a read or
// write inside a range another process has locked, a write-protected disk, a
// drive that is not ready.  The shell's handler asks "(A)bort?" on the
// console and waits for a key that no one at a BBS node presses, so the run
// installs its own handler first (function 25h), which answers Fail: the
// call then returns with the carry set, and the run says what failed and
// ends as for any other failed call.  DOS puts the shell's handler back from
// the program segment prefix when the program ends.
//
// Calls are 32-bit near calls in this mode.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movw $0x2524, %ax
    movw $critical_error, %dx
    int $0x21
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
1:  movw %si, %bx               # the start of a string
    lodsb                       # its first byte
    testb %al, %al
    jz 3f
    movw %bx, %si
    movw $cmdline_name, %di
    movw $8, %cx
    repe cmpsb
    jne 8f
    movw $cmdline_text, %di     # CMDLINE's value, if it fits
    movw $)" ZOREK_NUMBER(ZOREK_CMDLINE_ROOM) R"(, %cx
7:  lodsb
    stosb
    testb %al, %al
    loopnz 7b
    movw $0xFFFF, %ax
    jnz 9f
    movw %di, %ax
    subw $cmdline_text, %ax
9:  movw %ax, %es:cmdline_size
8:  movw %bx, %si
2:  testw %si, %si              # the rest of the string, up to 8000h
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
    movzbl %al, %edx
    cmpb $126, %al
    jbe 6f
    movb $126, %al
6:  movzbl %al, %eax
    movw %ax, %cx
    movw $command_tail, %di
    rep movsb
    calll start_program

critical_error:                 # interrupt 24h: Fail the call
    movb $3, %al
    iretw

    .section .rodata.cmdline_name,"a",@progbits
cmdline_name:
    .ascii "CMDLINE="
    .previous
)");

namespace {

// argv[0], one argument for every byte of the longest line taken (CMDLINE's),
// the null: every argument begins with a byte of its own (a letter or the
// quote that opens it), so "" and x"" make as many arguments as the line has
// bytes, and none is ever dropped.
char* arguments[2 + ZOREK_CMDLINE_ROOM];
const int max_args = static_cast<int>(sizeof arguments / sizeof arguments[0]) - 1;

const int tail_room = 126;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the arguments begin in CMDLINE's value, the line as the shell got
// it: behind the program's name, which begins at the first byte that is no
// blank or tab and ends before the next blank, tab, '/', ',', ';' or '='.
// A shell ends the name there (ZOREK16/mLOCAL runs ZOREK16 with the tail
// /mLOCAL), and a DOS file name holds none of them.  Quotes are nothing
// special: FreeCOM puts the name in CMDLINE without them.
const char name_ends[] = " \t/,;=";

int cmdline_arguments(int size) {
    int at = 0;
    while (at < size && is_blank(cmdline_text[at])) ++at;
    while (at < size && !memchr(name_ends, cmdline_text[at], sizeof name_ends - 1)) ++at;
    return at;
}

// The refusal of a line cut short names what arrived last, as far as it
// arrived: the cut argument, or the whole one before a cut that fell on a
// blank, and then says where DOS cut the line.
const char cut_words[] = "... (line cut at 126 characters)";
char refusal[tail_room + 1 + sizeof cut_words];

const char* refusal_text(int argc, bool cut_on_blank) {
    char* at = refusal;
    if (argc > 1) {
        for (const char* from = arguments[argc - 1]; *from != 0;) *at++ = *from++;
        if (cut_on_blank) *at++ = ' ';
    }
    memcpy(at, cut_words, sizeof cut_words);
    return refusal;
}

}  // namespace

extern "C" void start_program(int length, int given) {
    // The tail ends at its first CR, whatever the length byte says beyond
    // it.  COMMAND.COM and FreeCOM put the CR at the length, but a launcher
    // of its own may give a length that runs past it, over what an earlier,
    // longer line left there; the line is then whole as far as the CR.
    for (int k = 0; k < length; ++k)
        if (command_tail[k] == '\r') {
            length = given = k;
            break;
        }
    // The tail's text, unless DOS cut the line (length byte 7Fh) and CMDLINE
    // holds it whole: a shell that sets CMDLINE puts the whole line there,
    // the program's name first.  CMDLINE counts as that line only when its
    // arguments begin with the 126 bytes the tail carries; a CMDLINE of
    // some other line (a launcher's environment passed on, a shell that
    // left it set) or an empty one leaves the line cut.
    char* text = command_tail;
    int text_length = length;
    bool whole = given <= tail_room;
    if (!whole && cmdline_size != 0 && cmdline_size != 0xFFFF) {
        const int size = cmdline_size - 1;
        const int at = cmdline_arguments(size);
        if (size - at >= tail_room && memcmp(cmdline_text + at, command_tail, tail_room) == 0) {
            text = cmdline_text + at;
            text_length = size - at;
            whole = true;
        }
    }
    const bool cut_on_blank = is_blank(command_tail[tail_room - 1]);
    // The null behind the last argument is the zero .bss gave the array.
    const int argc = 1 + sys::split_command_line(text, text_length, sys::split_at_quote,
                                                 arguments + 1, max_args - 1);
    // A line cut short is refused as any value that does not fit: its last
    // argument was cut, or one behind it lost.
    if (!whole) sys::exit_process(zorek_refuse_cut_line(refusal_text(argc, cut_on_blank)));
    arguments[0] = program_path;
    sys::exit_process(zorek_run(argc, arguments));
}
