// The splitting of a command line into arguments, for a start-up that the
// system hands one string (the DOS start-up's command tail, the Windows
// command line): one pure function with a rule for each system; it uses
// nothing of the system and nothing of a C library.
#ifndef ZOREK_PLATFORM_COMMAND_LINE_H
#define ZOREK_PLATFORM_COMMAND_LINE_H

namespace sys {

// What a double quote in the middle of a word does, and what escapes one.
enum split_rule {
    join_quoted,        // OS/2: quoted text joins the letters around it: a"b c"d is one word
    split_at_quote,     // DOS: a quote ends the word: a"b c"d is a, b c and d
    count_backslashes,  // Windows: as join_quoted, with the C runtimes' backslash rule
};

// Splits length bytes of text in place (text has room for length + 1 bytes)
// at blanks and tabs, runs counting as one; double quotes group blanks and
// are removed; backslash-quote gives a literal quote, other backslashes are
// ordinary; * and ? untouched.  Stores up to max_args pointers into text in
// argv and returns how many.
//
// Under count_backslashes the backslashes before a quote go by their number
// instead: 2N of them and a quote give N backslashes and the quote opens or
// closes quoted text, 2N + 1 and a quote give N backslashes and a literal
// quote; inside quoted text "" gives a literal quote and the text stays
// quoted.  Backslashes before anything else are ordinary there too.
//
// Quoted text is an argument even when it is empty, so "" gives an empty
// argument (and under split_at_quote, so does "" in the middle of a word).
// A quote left open runs to the end of the text.  Each argument is
// NUL-terminated in text; argv gets no terminating null pointer.  Arguments
// beyond max_args are dropped.
int split_command_line(char* text, int length, split_rule rule, char** argv, int max_args);

// The program name at the head of a Windows command line, as the C runtimes
// take it: everything up to the first blank or tab outside double quotes,
// the quotes removed, backslashes ordinary.  A line that begins with a blank
// or a tab has an empty name.  The name is NUL-terminated in place at text;
// returns where the arguments begin, behind the blank or tab that ended it
// (length if nothing follows).
int split_program_name(char* text, int length);

}  // namespace sys

#endif
