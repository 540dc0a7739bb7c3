// The LX module of a linked 32-bit ELF program: a static i386 executable
// whose relocations were kept (ld --emit-relocs).
//
// Its allocated sections become two objects: the read-only ones (code and
// constants) the first, the writable ones (data and bss) the second, each
// starting on a 64 KiB boundary (the linker script puts them there); a third
// object, on the next such boundary, is the stack.  Every R_386_32
// relocation becomes an internal 32-bit offset fixup; an R_386_PC32 one
// needs none within an object and a self-relative fixup between objects.
//
// Imports: the section .lx_imports, never loaded, holds one record for each
// imported entry point, labelled with the symbol the code calls: the
// ordinal (32 bits) and the module name (NUL-terminated).  A relocation
// against such a symbol becomes an import-by-ordinal fixup.
//
// Anything else is refused with the reason: other relocation types,
// relocations against undefined or absolute symbols, sections that are
// neither program data nor bss (notes, constructor tables, thread-local
// data), sections both writable and executable, objects that do not start
// on a 64 KiB boundary.
#ifndef ZOREK_TOOLS_ELF_TO_LX_H
#define ZOREK_TOOLS_ELF_TO_LX_H

#include <stdint.h>

#include <string>
#include <vector>

#include "lx_format.h"

namespace lx {

struct elf_options {
    std::string name;         // the module name
    uint32_t stack_size = 0;  // bytes, a multiple of page_size
};

bool module_from_elf(const std::vector<uint8_t>& elf, const elf_options& options, module& out,
                     std::string& why);

}  // namespace lx

#endif
