#include "say.h"

namespace {

// Gathers one message so that it reaches the console in one request; a
// message longer than the line (an overlong argument) goes out in pieces.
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

void say(sys::stream s, const char* format, const char* a, const char* b, const char* c) {
    const char* args[3] = {a, b, c};
    int next = 0;
    line out;
    out.s = s;
    out.used = 0;
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 's' && next < 3) {
            for (const char* t = args[next++]; t && *t; ++t) out.put(*t);
            ++f;
        } else {
            out.put(*f);
        }
    }
    if (out.used > 0) out.flush();
}

void fail(const char* format, const char* a) {
    say(sys::standard_error, format, a);
    sys::exit_process(2);
}
