/* ZOREK.EXE before make_lx turns it into an LX executable: code and
   constants from 0x10000, data and bss from the next 64 KiB boundary (two
   objects of the executable, each where OS/2's own linkers would put it;
   make_lx puts the stack on the boundary after), and the import records of
   .lx_imports far away from both, never loaded.  OS/2 zero-fills bss and
   calls the entry point. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(os2_start)

SECTIONS
{
    . = 0x10000;
    .text : { *(.text .text.*) }
    /* Constants need no alignment on a 386; padding would be in the file. */
    .rodata . : SUBALIGN(1) { *(.rodata .rodata.*) }
    . = ALIGN(0x10000);
    .data : { *(.data .data.*) }
    .bss : { *(.bss .bss.* COMMON) }
    .lx_imports 0x70000000 : { KEEP(*(.lx_imports)) }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
