// ARGV.COM: the DOS start-up on its own, with this entry function in place
// of the tool's.  Shows each argument it gets in brackets, one a line, says
// so if the list does not end in a null pointer, and ends with the argument
// count as its exit status.
#include "platform.h"
#include "report.h"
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

// A line the start-up refuses: the banner, then the refused argument.
int zorek::report(outcome what, const run_texts& texts, int) {
    if (what == outcome::value_too_long) {
        show("refused [");
        show(texts.argument);
        show("]\n");
    }
    return 2;
}

void zorek::stop(outcome what, const run_texts& texts) { sys::exit_process(report(what, texts)); }
