#include "report.h"

#include <stddef.h>

#include "platform.h"
#include "say.h"

namespace zorek {
namespace {

// What fills a %s: a text of the run.
enum text_id : unsigned char {
    no_text,
    argument,
    lastuser_file,
    tag_file,
    caller_name,
    record_name,
    area_name,
};

// Where run_texts keeps each text but the argument.
const unsigned short text_offset[] = {
    0,
    0,
    offsetof(run_texts, lastuser_file),
    offsetof(run_texts, tag_file),
    offsetof(run_texts, caller_name),
    offsetof(run_texts, record_name),
    offsetof(run_texts, area) + 1,  // behind the entry mark
};

const char* text_of(text_id t, const run_texts& texts) {
    if (t == no_text) return 0;
    if (t == argument) return texts.argument;
    return reinterpret_cast<const char*>(&texts) + text_offset[t];
}

// A row as the table below writes it, packed at compile time: the stream
// and the status share a byte, the four texts a word.  Each row names its
// outcome, which the check below the table holds to its place.
struct row {
    const char* message;
    outcome what;
    unsigned char stream_status;  // the stream in bit 7, the status + 1 below
    unsigned short texts;         // what fills the message's %s, 4 bits each, in order

    constexpr row(outcome o, const char* m, sys::stream s, int status, text_id a = no_text,
                  text_id b = no_text, text_id c = no_text, text_id d = no_text)
        : message(m),
          what(o),
          stream_status(
              static_cast<unsigned char>((s == sys::standard_error ? 0x80 : 0) | (status + 1))),
          texts(static_cast<unsigned short>(a | b << 4 | c << 8 | d << 12)) {}

    sys::stream stream() const {
        return stream_status & 0x80 ? sys::standard_error : sys::standard_output;
    }
    int status() const { return (stream_status & 0x7F) - 1; }
};

const sys::stream out = sys::standard_output;
const sys::stream err = sys::standard_error;
typedef outcome o;

// Indexed by outcome.  Trouble with the command line or the files goes to
// standard error, the outcome of the tagging to standard output.
constexpr row table[] = {
    {o::banner, "ZOREK 1.0  Message area tagger\n", out, -1},
    {o::unknown_switch, "Unknown switch: %s\n", err, -1, argument},
    {o::value_too_long, "Switch value too long: %s\n", err, 2, argument},
    {o::bad_area_name, "Bad area name: %s\n", err, 2, argument},
    {o::no_area, "No area to tag.  You must specify a /m parameter.\n", err, 2},
    {o::user_file_unopened, "Unable to open %s\n", err, 2, lastuser_file},
    {o::user_file_unread, "Unable to read %s\n", err, 2, lastuser_file},
    {o::tag_file_unopened, "Unable to open %s\n", err, 2, tag_file},
    {o::tag_file_unread, "Unable to read %s\n", err, 2, tag_file},
    {o::bad_record_length, "Bad record length in %s\n", err, 2, tag_file},
    {o::record_locked, "Unable to lock %s\n", err, 2, tag_file},
    {o::not_in_file, "%s is not in %s\n%s not tagged.\n", out, 1, caller_name, tag_file, area_name},
    {o::other_name, "%s shows as \"%s\" in %s\n%s not tagged.\n", out, 1, caller_name, record_name,
     tag_file, area_name},
    {o::no_room, "No room for %s in %s\n%s not tagged.\n", out, 1, area_name, tag_file, area_name},
    {o::already_tagged, "%s already tagged.\n", out, 0, area_name},
    {o::now_tagged, "%s now tagged.\n", out, 0, area_name},
    {o::tag_file_unwritten, "Unable to write %s\n", err, 2, tag_file},
};

const int rows = static_cast<int>(sizeof table / sizeof table[0]);
static_assert(rows == static_cast<int>(outcome::tag_file_unwritten) + 1,
              "one row for every outcome");

// Row i carries outcome i, from row `from` on.
constexpr bool rows_in_order(int from) {
    return from == rows || (static_cast<int>(table[from].what) == from && rows_in_order(from + 1));
}
static_assert(rows_in_order(0), "every row at the place of its outcome");

}  // namespace

int report(outcome what, const run_texts& texts, int times) {
    const row& r = table[static_cast<int>(what)];
    const char* text[4];
    for (int k = 0; k < 4; ++k)
        text[k] = text_of(static_cast<text_id>(r.texts >> 4 * k & 0xF), texts);
    for (; times > 0; --times) say(r.stream(), r.message, text);
    return r.status();
}

void stop(outcome what, const run_texts& texts) { sys::exit_process(report(what, texts)); }

}  // namespace zorek
