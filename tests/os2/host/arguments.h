// The argument text of an OS/2 command line, made from the arguments a
// program is to receive: OS/2 hands a program one string, which its
// start-up splits at blanks and tabs, double quotes grouping text and
// joining it to the letters around it, a backslash before a quote standing
// for the quote and every other backslash for itself.  The text made here
// gives every argument back whole under that rule: empty ones, blanks,
// tabs, quotes and backslashes in them included.
#ifndef ZOREK_TESTS_OS2_HOST_ARGUMENTS_H
#define ZOREK_TESTS_OS2_HOST_ARGUMENTS_H

#include <string>
#include <vector>

namespace os2_host {

// The arguments as one text, separated by single blanks.
std::string argument_text(const std::vector<std::string>& arguments);

}  // namespace os2_host

#endif
