// The entry points ZOREK.EXE imports from DOSCALLS, by ordinal.  Each is a
// record in the section .lx_imports, labelled with the name the code calls:
// the ordinal, then the module name.  The linker places the section apart
// from the program and make_lx turns every reference to a label into an
// import-by-ordinal fixup; the section itself is not part of the
// executable.  Built without link-time optimisation, so that the linker
// sees these definitions as they are.
// clang-format off
#define ZOREK_IMPORT(name, ordinal)        \
    "    .balign 4\n"                      \
    "    .globl " #name "\n"               \
    "    .type " #name ", @object\n"       \
    #name ":\n"                            \
    "    .long " #ordinal "\n"             \
    "    .asciz \"DOSCALLS\"\n"
// clang-format on

asm("    .section .lx_imports,\"a\",@progbits\n"  //
    ZOREK_IMPORT(DosQueryHType, 224)              //
    ZOREK_IMPORT(DosExit, 234)                    //
    ZOREK_IMPORT(DosResetBuffer, 254)             //
    ZOREK_IMPORT(DosSetFilePtr, 256)              //
    ZOREK_IMPORT(DosClose, 257)                   //
    ZOREK_IMPORT(DosOpen, 273)                    //
    ZOREK_IMPORT(DosRead, 281)                    //
    ZOREK_IMPORT(DosWrite, 282)                   //
    ZOREK_IMPORT(DosEnterMustComplete, 380)       //
    ZOREK_IMPORT(DosExitMustComplete, 381)        //
    ZOREK_IMPORT(DosSetFileLocks, 428)            //
    "    .previous\n");
