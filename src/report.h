// Every outcome of a run, and the one table that knows what each one says,
// on which stream, and with what exit status (src/report.cpp).
#ifndef ZOREK_REPORT_H
#define ZOREK_REPORT_H

namespace zorek {

// In the order of the run.
enum class outcome : unsigned char {
    banner,          // every run begins with it
    unknown_switch,  // the run goes on
    value_too_long,
    bad_area_name,
    no_area,
    user_file_unopened,
    user_file_unread,
    tag_file_unopened,
    tag_file_unread,
    bad_record_length,
    record_locked,
    not_in_file,
    other_name,
    no_room,
    already_tagged,
    now_tagged,
    tag_file_unwritten,
};

// The texts of a run that its messages show, in the buffers where the run
// keeps them.
struct run_texts {
    char lastuser_file[128];  // the user file's path
    char tag_file[128];       // the tag file's path
    char area[41];            // the entry mark 0x01, then the area name
    char caller_name[37];     // from the user record
    char record_name[37];     // from the caller's tag record
    const char* argument;     // the switch as typed
};

// Prints the outcome's lines, times over (the number of hits, for
// "already tagged"), and returns its exit status: 0, 1 or 2, or -1 for the
// banner and an unknown switch, after which the run goes on.
int report(outcome what, const run_texts& texts, int times = 1);

// Prints the outcome's lines and ends the process with its status.
[[noreturn]] void stop(outcome what, const run_texts& texts);

}  // namespace zorek

#endif
