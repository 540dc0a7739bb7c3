// Fixed-width types of the BBS record layouts.  word is 16 bits and dword 32
// bits on every build, whatever the width of int.
#ifndef ZOREK_TYPES_H
#define ZOREK_TYPES_H

#include <stdint.h>

// In a namespace of their own, as a C library may define such names too.
// Only those the records use.
namespace zorek {

typedef uint8_t byte;
typedef int8_t sbyte;
typedef uint16_t word;
typedef int16_t sword;
typedef uint32_t dword;
typedef uint16_t bit;  // the base type of the stamps' bit-fields

// Little-endian reads, so that the records mean the same on any host.
inline word le16(const void* p) {
    const byte* b = static_cast<const byte*>(p);
    return static_cast<word>(b[0] | (b[1] << 8));
}

}  // namespace zorek

#endif
