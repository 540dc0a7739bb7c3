/* A .COM program: one segment, the image loaded at offset 100h behind the
   program segment prefix, entered at its first byte.  The start-up's code
   comes first; .bss comes last, is not part of the file, and is cleared by
   the start-up.  The stack is what DOS leaves at the top of the segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Fields of the program segment prefix at the start of the segment. */
psp_environment = 0x2c;
psp_command_tail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    /* The compiler aligns data for speed, some tables and strings to 32
       bytes; the 386 reads and writes at any address, and the padding would
       be part of the file. */
    .rodata . : SUBALIGN(1) { *(.rodata .rodata.*) }
    .data . : SUBALIGN(1) { *(.data .data.*) }
    /* The start-up runs no constructors: any that the compiler asks for are
       collected here and refused below. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .bss ALIGN(4) (NOLOAD) : SUBALIGN(4) {
        bss_start = .;
        *(.bss .bss.* COMMON)
        bss_end = .;
    }
    bss_size = bss_end - bss_start;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run by the start-up")
/* Keep 16 KiB of the segment for the stack. */
ASSERT(bss_end <= 0xC000, "the program does not leave room for its stack")
