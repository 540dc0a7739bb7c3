// The drive a DOS path names by its letter: one reading of "X:" for the DOS
// binding, which asks DOS's drive map about it, and for its stand-in, which
// answers as a PC with one floppy drive does.
#ifndef ZOREK_DOS_DRIVE_LETTER_H
#define ZOREK_DOS_DRIVE_LETTER_H

#include <stdint.h>

namespace dos {

// The drive of a path that begins with a letter and a colon, in DOS's
// numbering (1 for A:, 26 for Z:, either case), or 0 for a path that names
// no drive.  Always inlined, so that the compiler reads it as part of its
// caller from the start, as if written there: the 16-bit program's code
// does not depend on the reading being shared.
[[gnu::always_inline]] inline uint8_t drive_of(const char* path) {
    const uint8_t drive = static_cast<uint8_t>((path[0] | 0x20) - 'a' + 1);
    return static_cast<uint8_t>(drive - 1) < 26 && path[1] == ':' ? drive : 0;
}

}  // namespace dos

#endif
