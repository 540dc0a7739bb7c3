// Console messages: a formatter that knows only %s, over the console
// service, and the two ways a run ends early.
#ifndef ZOREK_SAY_H
#define ZOREK_SAY_H

#include "../platform/platform.h"

// Writes the message with each %s replaced by the next text, in order.
void say(sys::stream s, const char* format, const char* a = 0, const char* b = 0,
         const char* c = 0);

// A message on standard error, then exit status 2.
[[noreturn]] void fail(const char* format, const char* a = 0);

#endif
