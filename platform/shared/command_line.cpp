#include "command_line.h"

namespace sys {

int split_command_line(char* text, int length, split_rule rule, char** argv, int max_args) {
    // Arguments are copied down within text as they are read: each byte read
    // gives at most one byte, and each argument's NUL takes the place of the
    // blank or quote that ended it (or the spare byte at the end).
    int count = 0;
    int in = 0, out = 0;
    bool in_word = false;  // an argument has begun and is not ended yet
    bool quoted = false;

    auto begin_word = [&] {
        if (count < max_args) argv[count] = text + out;
        ++count;
        in_word = true;
    };
    auto end_word = [&] {
        text[out++] = 0;
        in_word = false;
    };

    while (in < length) {
        const char c = text[in];
        if (c == '\\' && in + 1 < length && text[in + 1] == '"') {
            if (!in_word) begin_word();
            text[out++] = '"';
            in += 2;
        } else if (c == '"') {
            ++in;
            if (rule == split_at_quote) {
                // The quote ends the word before it; quoted text is a word
                // of its own, which the closing quote ends.
                if (in_word) end_word();
                if (!quoted) begin_word();
                quoted = !quoted;
            } else {
                if (!in_word) begin_word();
                quoted = !quoted;
            }
        } else if ((c == ' ' || c == '\t') && !quoted) {
            ++in;
            if (in_word) end_word();
        } else {
            if (!in_word) begin_word();
            text[out++] = c;
            ++in;
        }
    }
    if (in_word) end_word();
    return count < max_args ? count : max_args;
}

}  // namespace sys
