// Programs that make_lx must refuse, one for each kind of thing an LX image
// of it cannot express; the build selects one with REFUSED_<kind>.  Each
// links as a program of its own, entered at os2_start, which refers to the
// offending word, `bad`, so that the linker keeps it.
asm(R"(
    .text
    .globl os2_start
os2_start:
    movl $bad, %eax
    ret
)");

#if defined(REFUSED_PC_RELATIVE_16)
// A 16-bit self-relative relocation.
asm(".data\n bad: .word os2_start - .\n .previous\n");
#elif defined(REFUSED_UNDEFINED)
// A reference to a symbol no one defines.
asm(".weak missing\n .data\n bad: .long missing\n .previous\n");
#elif defined(REFUSED_ABSOLUTE)
// A reference to an absolute symbol, which the link defines (--defsym):
// an address or a number?
asm(".data\n bad: .long magic\n .previous\n");
#elif defined(REFUSED_CONSTRUCTOR)
// A constructor table, which no start-up of ours runs.
asm(".section .init_array,\"aw\",@init_array\n bad: .long os2_start\n .previous\n");
#elif defined(REFUSED_WRITABLE_CODE)
// A section both writable and executable.
asm(".section .wx,\"awx\",@progbits\n bad: .long 0\n .previous\n");
#elif defined(REFUSED_THREAD_LOCAL)
// Thread-local data.
asm(".section .tdata,\"awT\",@progbits\n bad: .long 1\n .previous\n");
#elif defined(REFUSED_UNNAMED_IMPORT)
// A reference into the import records through a label of no import: the
// assembler makes it one to the section, and which record is meant is lost.
asm(".section .lx_imports,\"a\",@progbits\n .long 0\n rec: .long 1\n .asciz \"DOSCALLS\"\n"
    " .data\n bad: .long rec\n .previous\n");
#else
#error "no REFUSED_ kind selected"
#endif
