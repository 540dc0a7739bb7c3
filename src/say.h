// The console's formatter: it knows only %s.
#ifndef ZOREK_SAY_H
#define ZOREK_SAY_H

#include "platform.h"

namespace zorek {

// Writes the message to the stream with each %s replaced by the next of the
// four texts, in order (a null text shows as nothing).
void say(sys::stream s, const char* format, const char* const (&texts)[4]);

}  // namespace zorek

#endif
