// The standard string routines the logic uses.  A freestanding build has no
// <string.h>; its runtime defines these with the usual C contracts.
#ifndef ZOREK_STRING_ROUTINES_H
#define ZOREK_STRING_ROUTINES_H

#include <stddef.h>

#if __STDC_HOSTED__
#include <string.h>
#else
extern "C" {
size_t strlen(const char* s);
void* memcpy(void* dst, const void* src, size_t n);
void* memset(void* dst, int c, size_t n);
void* memmove(void* dst, const void* src, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void* memchr(const void* s, int c, size_t n);
}
#endif

#endif
