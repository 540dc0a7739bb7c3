#include "report.h"

#include "platform.h"
#include "say.h"

namespace zorek {
namespace {

enum fill : unsigned char { none, argument, lastuser_file, tag_file, caller, record, area };

struct row {
    const char* message;
    sys::stream stream;
    signed char status;  // -1: the run goes on
    fill texts[4];       // what fills the message's %s, in order
};

const sys::stream out = sys::standard_output;
const sys::stream err = sys::standard_error;

// Indexed by outcome.  Trouble with the command line or the files goes to
// standard error, the outcome of the tagging to standard output.
const row table[] = {
    {"ZOREK 1.0  Message area tagger\n", out, -1, {}},
    {"Unknown switch: %s\n", err, -1, {argument}},
    {"Switch value too long: %s\n", err, 2, {argument}},
    {"No area to tag.  You must specify a /m parameter.\n", err, 2, {}},
    {"Unable to open %s\n", err, 2, {lastuser_file}},
    {"Unable to read %s\n", err, 2, {lastuser_file}},
    {"Unable to open %s\n", err, 2, {tag_file}},
    {"Unable to read %s\n", err, 2, {tag_file}},
    {"Bad record length in %s\n", err, 2, {tag_file}},
    {"Unable to lock %s\n", err, 2, {tag_file}},
    {"%s is not in %s\n%s not tagged.\n", out, 1, {caller, tag_file, area}},
    {"%s shows as \"%s\" in %s\n%s not tagged.\n", out, 1, {caller, record, tag_file, area}},
    {"No room for %s in %s\n%s not tagged.\n", out, 1, {area, tag_file, area}},
    {"%s already tagged.\n", out, 0, {area}},
    {"%s now tagged.\n", out, 0, {area}},
    {"Unable to write %s\n", err, 2, {tag_file}},
};

static_assert(sizeof table / sizeof table[0] == static_cast<int>(outcome::tag_file_unwritten) + 1,
              "one row for every outcome");

const char* text_of(fill f, const run_texts& t) {
    switch (f) {
    case argument:
        return t.argument;
    case lastuser_file:
        return t.lastuser_file;
    case tag_file:
        return t.tag_file;
    case caller:
        return t.caller_name;
    case record:
        return t.record_name;
    case area:
        return t.area_name;
    case none:
        break;
    }
    return 0;
}

}  // namespace

int report(outcome what, const run_texts& texts, int times) {
    const row& r = table[static_cast<int>(what)];
    const char* text[4];
    for (int k = 0; k < 4; ++k) text[k] = text_of(r.texts[k], texts);
    for (; times > 0; --times) say(r.stream, r.message, text);
    return r.status;
}

void stop(outcome what, const run_texts& texts) { sys::exit_process(report(what, texts)); }

}  // namespace zorek
