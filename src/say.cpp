#include "say.h"

namespace zorek {
namespace {

// Gathers a message so that a line reaches the console in one request; a
// message longer than the buffer (an overlong argument) goes out in pieces.
struct line {
    sys::stream s;
    char text[256];
    int used;

    void put(char c) {
        if (used == static_cast<int>(sizeof text)) flush();
        text[used++] = c;
    }
    void flush() {
        sys::console_write(s, text, used);
        used = 0;
    }
};

}  // namespace

void say(sys::stream s, const char* format, const char* const (&texts)[4]) {
    int next = 0;
    line out;
    out.s = s;
    out.used = 0;
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 's' && next < 4) {
            for (const char* t = texts[next++]; t && *t; ++t) out.put(*t);
            ++f;
        } else {
            out.put(*f);
        }
    }
    if (out.used > 0) out.flush();
}

}  // namespace zorek
