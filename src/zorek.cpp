// zorek: tags one message area for the BBS's current caller.
//
// The road of one run: banner, switches, the caller's user record, the
// caller's record in the tag file (found by index, checked by name), the
// search of its area list, and the append and write-back.  A failure before
// the record is locked ends the run at once.  From the lock on, the steps
// say what happened instead; the lock is let go in one place, and only then
// is the outcome reported.  Every message is in src/report.cpp.
#include "zorek.h"

#include "platform.h"
#include "report.h"
#include "string_routines.h"
#include "tag_record.h"
#include "types.h"
#include "user_record.h"

using namespace zorek;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A switch value goes into its buffer whole or not at all: a shortened path
// opens another file, a shortened name tags another area.
bool take_value(char* buffer, size_t size, const char* arg) {
    const char* value = arg + 2;
    size_t length = strlen(value);
    if (length > size - 1) return false;
    memcpy(buffer, value, length + 1);
    return true;
}

// A 36-byte name field as text; a field with no NUL is all name.
void name_text(char (&text)[37], const void* field) {
    memcpy(text, field, 36);
    text[36] = 0;
}

// Equal but for the case of A to Z.
bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (upper(*a) != upper(*b)) return false;
        if (*a == 0) return true;
    }
}

// What the steps from the lock on found: the outcome, and for "already
// tagged" how many entries hold the area.
struct finding {
    outcome what;
    int hits;
};

// The caller's record from its read to its write-back, while the lock is
// held (or on a system that cannot lock).  The record's name goes into the
// run's texts, for the message that shows it.
finding update_record(sys::file_handle tag_fh, int32_t offset, run_texts& run) {
    _tagdata tagdata;
    if (sys::seek_file(tag_fh, offset) != offset) return {outcome::tag_file_unread, 0};
    // Only a short count means the record is not there; an error is trouble
    // with the file.
    const int got = sys::read_file(tag_fh, &tagdata, tag_record_size);
    if (got < 0) return {outcome::tag_file_unread, 0};
    if (got != tag_record_size) return {outcome::not_in_file, 0};
    name_text(run.record_name, tagdata.name);
    if (!same_name(run.caller_name, run.record_name)) return {outcome::other_name, 0};

    const char* const area = run.area;
    const int entry_length = 1 + static_cast<int>(strlen(area + 1));
    const int list_length = area_list_length(tagdata);
    const int hits = count_entries(tagdata, list_length, area, entry_length);
    if (hits > 0) return {outcome::already_tagged, hits};
    if (!entry_fits(list_length, entry_length)) return {outcome::no_room, 0};

    // What the entry displaces is kept, so that a write the system cuts
    // short, or cannot get to the file's storage, can be put back as it was.
    char* const list_end = tagdata.areas + list_length;
    char displaced[41];
    memcpy(displaced, list_end, static_cast<size_t>(entry_length) + 1);
    append_entry(tagdata, list_length, area, entry_length);
    if (sys::seek_file(tag_fh, offset) != offset) return {outcome::tag_file_unwritten, 0};
    // The record is flushed before the unlock: a node on another machine
    // that gets the lock next must read it from the server, not the old one.
    const int written = sys::write_file(tag_fh, &tagdata, tag_record_size);
    if (written == tag_record_size && sys::flush_file(tag_fh) == 0) return {outcome::now_tagged, 0};
    if (written > 0 && sys::seek_file(tag_fh, offset) == offset) {
        memcpy(list_end, displaced, static_cast<size_t>(entry_length) + 1);
        sys::write_file(tag_fh, &tagdata, written);
        sys::flush_file(tag_fh);
    }
    return {outcome::tag_file_unwritten, 0};
}

}  // namespace

int zorek_run(int argc, char** argv) {
    run_texts run;  // lastuser_file, tag_file, area and the names
    memcpy(run.lastuser_file, "LASTUSER.BBS", 13);
    memcpy(run.tag_file, "MTAG.BBS", 9);
    run.area[0] = entry_mark;
    run.area[1] = 0;

    report(outcome::banner, run);

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        run.argument = arg;
        bool taken = true;
        switch (arg[0] != 0 ? lower(arg[1]) : 0) {
        case 'l':
            taken = take_value(run.lastuser_file, sizeof run.lastuser_file, arg);
            break;
        case 'm':
            taken = take_value(run.area + 1, sizeof run.area - 1, arg);
            // Any byte but the entry mark, which would make the name two
            // entries in the list.
            for (char* p = run.area + 1; *p; ++p) {
                if (*p == entry_mark) stop(outcome::bad_area_name, run);
                *p = upper(*p);
            }
            break;
        case 't':
            taken = take_value(run.tag_file, sizeof run.tag_file, arg);
            break;
        default:
            report(outcome::unknown_switch, run);
            break;
        }
        if (!taken) stop(outcome::value_too_long, run);
    }
    if (run.area[1] == 0) stop(outcome::no_area, run);

    // The caller's user record.
    const sys::file_handle lastuser_fh = sys::open_shared(run.lastuser_file, sys::read_only);
    if (lastuser_fh == sys::no_file) stop(outcome::user_file_unopened, run);
    _usr lastuser;
    if (sys::read_file(lastuser_fh, &lastuser, sizeof lastuser) != sizeof lastuser)
        stop(outcome::user_file_unread, run);
    sys::close_file(lastuser_fh);
    name_text(run.caller_name, lastuser.name);
    const word lastread_ptr = le16(&lastuser.lastread_ptr);

    // The caller's tag record, locked before it is read, so that no update
    // another program makes meanwhile is lost.  Every way out before the
    // lock ends the process at once, and the system closes the file then.
    const sys::file_handle tag_fh = sys::open_shared(run.tag_file, sys::read_write);
    if (tag_fh == sys::no_file) stop(outcome::tag_file_unopened, run);
    byte first_two[2];
    if (sys::read_file(tag_fh, first_two, 2) != 2) stop(outcome::tag_file_unread, run);
    const sword tagdata_len = record_length(first_two);
    // Records closer together than the 386 bytes read and written would put
    // the write-back over the next user's record.
    if (tagdata_len < tag_record_size) stop(outcome::bad_record_length, run);
    const int32_t offset = record_offset(lastread_ptr, tagdata_len);
    // A hang-up must not end the run between the halves of the write.
    sys::defer_termination();
    const sys::lock_result lock = sys::lock_region(tag_fh, offset, tag_record_size);
    finding found = {outcome::record_locked, 0};
    if (lock != sys::lock_held) found = update_record(tag_fh, offset, run);
    if (lock == sys::lock_granted) sys::unlock_region(tag_fh, offset, tag_record_size);
    sys::allow_termination();
    // A write that the system only took on trust (a network file system) can
    // still fail when the file is closed.  Where nothing was written the
    // close has nothing to tell: after "already tagged" the file is closed
    // as the run ends, and on the other outcomes, which end the process,
    // the system closes it.
    if (found.what == outcome::now_tagged && sys::close_file(tag_fh) != 0)
        found.what = outcome::tag_file_unwritten;
    if (found.what == outcome::already_tagged) sys::close_file(tag_fh);
    return report(found.what, run, found.hits > 0 ? found.hits : 1);
}

int zorek_refuse_cut_line(const char* argument) {
    run_texts run;
    run.argument = argument;
    report(outcome::banner, run);
    return report(outcome::value_too_long, run);
}
