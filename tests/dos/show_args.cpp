// ARGV.COM: the DOS start-up on its own, with these entry functions in place
// of the tool's.  Shows each argument it gets in brackets, one a line, says
// so if the list does not end in a null pointer, and ends with the argument
// count as its exit status.
#include "platform.h"
#include "string_routines.h"
#include "zorek.h"

namespace {

void show(const char* text) {
    sys::console_write(sys::standard_output, text, static_cast<int>(strlen(text)));
}

}  // namespace

int zorek_run(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        show("[");
        show(argv[i]);
        show("]\n");
    }
    if (argv[argc] != 0) show("no null pointer behind the last argument\n");
    return argc;
}

// A line the start-up refuses: the refusal's text.
int zorek_refuse_cut_line(const char* argument) {
    show("refused [");
    show(argument);
    show("]\n");
    return 2;
}
