// What os2_host's DOSCALLS exports: the OS/2 stand-in's system calls
// (tests/standin/doscalls.cpp), linked into the host, each reached from
// the program through an entry point of its own.  The calling convention
// is bridged in one place, exports.cpp.
#ifndef ZOREK_TESTS_OS2_HOST_EXPORTS_H
#define ZOREK_TESTS_OS2_HOST_EXPORTS_H

#include <stdint.h>

namespace os2_host {

// The address a program's import of DOSCALLS.ordinal is bound to, or 0
// for an ordinal DOSCALLS does not export.
uint32_t export_address(uint32_t ordinal);

// The address the program's entry returns to: it ends the process with
// EAX as the status, through DosExit.
uint32_t entry_return_address();

// Starts the program at eip with esp as its stack pointer, every other
// register holding nothing it may rely on.
[[noreturn]] void enter(uint32_t eip, uint32_t esp);

}  // namespace os2_host

#endif
