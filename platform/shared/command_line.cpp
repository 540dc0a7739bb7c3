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
        if (c == '\\' && rule == count_backslashes) {
            int run = 1;
            while (in + run < length && text[in + run] == '\\') ++run;
            const bool before_quote = in + run < length && text[in + run] == '"';
            if (!in_word) begin_word();
            // The copy goes down to out, never past in: no byte read yet is
            // overwritten.
            for (int k = before_quote ? run / 2 : run; k > 0; --k) text[out++] = '\\';
            in += run;
            if (before_quote && run % 2 == 1) {
                text[out++] = '"';
                ++in;
            }
        } else if (c == '\\' && in + 1 < length && text[in + 1] == '"') {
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
            } else if (rule == count_backslashes && quoted && in < length && text[in] == '"') {
                // "" inside quoted text: a literal quote, and the text
                // stays quoted.
                text[out++] = '"';
                ++in;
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

int split_program_name(char* text, int length) {
    int in = 0, out = 0;
    bool quoted = false;
    for (; in < length; ++in) {
        const char c = text[in];
        if (c == '"') {
            quoted = !quoted;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            text[out] = 0;
            return in + 1;
        } else {
            text[out++] = c;
        }
    }
    text[out] = 0;
    return length;
}

}  // namespace sys
