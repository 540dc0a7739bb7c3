// Console streams, shared by every binding: standard error unbuffered,
// standard output unbuffered on a character device and gathered in a
// 512-byte block otherwise, '\n' turned into CR LF where the binding says
// the system wants it.
#include "shared/binding.h"

namespace sys {
namespace {

const int block_size = 512;

char out_block[block_size];
int out_used;
enum { not_asked, to_device, to_file } out_kind = not_asked;

void put_block(const char* bytes, int length) {
    while (length > 0) {
        int room = block_size - out_used;
        int n = length < room ? length : room;
        for (int k = 0; k < n; ++k) out_block[out_used + k] = bytes[k];
        out_used += n;
        bytes += n;
        length -= n;
        if (out_used == block_size) console_flush();
    }
}

void put(stream s, const char* bytes, int length) {
    if (s == standard_output && out_kind == to_file)
        put_block(bytes, length);
    else
        raw_console_write(s, bytes, length);
}

}  // namespace

void console_flush() {
    if (out_used > 0) raw_console_write(standard_output, out_block, out_used);
    out_used = 0;
}

void console_write(stream s, const char* text, int length) {
    if (s == standard_output && out_kind == not_asked)
        out_kind = output_is_device() ? to_device : to_file;
    if (!crlf_line_ends) {
        put(s, text, length);
        return;
    }
    // Unbuffered text goes out in chunks of a small staging area, so that a
    // line of one call is one write request, as it is without translation.
    char staged[258];
    int used = 0;
    for (int k = 0; k < length; ++k) {
        if (text[k] == '\n') staged[used++] = '\r';
        staged[used++] = text[k];
        if (used >= 256) {
            put(s, staged, used);
            used = 0;
        }
    }
    if (used > 0) put(s, staged, used);
}

}  // namespace sys
