// zorek: tags one message area for the BBS's current caller.
//
// The road of one run: banner, switches, the caller's user record, the
// caller's record in the tag file (found by index, checked by name), the
// search of its area list, and the append and write-back under a lock on
// the record.  Each way out prints its lines and ends with status 0, 1 or 2.
#include "../platform/platform.h"
#include "say.h"
#include "string_routines.h"
#include "tag_record.h"
#include "types.h"
#include "user_record.h"

using namespace zorek;

namespace {

const char banner[] = "ZOREK 1.0  Message area tagger\n";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A switch value goes into its buffer whole or not at all: a shortened path
// opens another file, a shortened name tags another area.
void take_value(char* buffer, size_t size, const char* arg) {
    const char* value = arg + 2;
    size_t length = strlen(value);
    if (length > size - 1) fail("Switch value too long: %s\n", arg);
    memcpy(buffer, value, length + 1);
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

[[noreturn]] void not_tagged(const char* area_name) {
    say(sys::standard_output, "%s not tagged.\n", area_name);
    sys::exit_process(1);
}

// The lock on the caller's record: taken before the record is read, so that
// no update made meanwhile is lost, and released before "now tagged" is
// printed, before the tag file is closed, and before any early end.
struct record_lock {
    sys::file_handle fh;
    int32_t offset;
    bool held;

    void release() {
        if (held) sys::unlock_region(fh, offset, tag_record_size);
        held = false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    char lastuser_file[128] = "LASTUSER.BBS";
    char tag_file[128] = "MTAG.BBS";
    char area[41] = {entry_mark};
    int match = 0;
    int i;
    sys::file_handle lastuser_fh;
    _usr lastuser;
    sys::file_handle tag_fh;
    sword tagdata_len;
    _tagdata tagdata;
    char* ch;

    say(sys::standard_output, banner);

    for (i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        switch (arg[0] != 0 ? lower(arg[1]) : 0) {
        case 'l':
            take_value(lastuser_file, sizeof lastuser_file, arg);
            break;
        case 'm':
            take_value(area + 1, sizeof area - 1, arg);
            for (char* p = area + 1; *p; ++p) *p = upper(*p);
            break;
        case 't':
            take_value(tag_file, sizeof tag_file, arg);
            break;
        default:
            say(sys::standard_error, "Unknown switch: %s\n", arg);
            break;
        }
    }

    const char* area_name = area + 1;
    if (*area_name == 0) fail("No area to tag.  You must specify a /m parameter.\n");
    const int entry_length = 1 + static_cast<int>(strlen(area_name));

    // The caller's user record.
    lastuser_fh = sys::open_shared(lastuser_file, sys::read_only);
    if (lastuser_fh == sys::no_file) fail("Unable to open %s\n", lastuser_file);
    if (sys::read_file(lastuser_fh, &lastuser, sizeof lastuser) != sizeof lastuser)
        fail("Unable to read %s\n", lastuser_file);
    sys::close_file(lastuser_fh);

    char caller_name[37];
    name_text(caller_name, lastuser.name);
    const word lastread_ptr = le16(&lastuser.lastread_ptr);

    // The caller's tag record.
    tag_fh = sys::open_shared(tag_file, sys::read_write);
    if (tag_fh == sys::no_file) fail("Unable to open %s\n", tag_file);
    byte first_two[2];
    if (sys::read_file(tag_fh, first_two, 2) != 2) fail("Unable to read %s\n", tag_file);
    tagdata_len = record_length(first_two);
    // Records closer together than the 386 bytes read and written would put
    // the write-back over the next user's record.
    if (tagdata_len < tag_record_size) fail("Bad record length in %s\n", tag_file);
    const int32_t offset = record_offset(lastread_ptr, tagdata_len);

    record_lock lock = {tag_fh, offset, false};
    switch (sys::lock_region(tag_fh, offset, tag_record_size)) {
    case sys::lock_granted:
        lock.held = true;
        break;
    case sys::lock_held:
        fail("Unable to lock %s\n", tag_file);
    case sys::lock_unsupported:
        break;  // a system without locking: go on unlocked
    }

    if (sys::seek_file(tag_fh, offset) != offset) {
        lock.release();
        fail("Unable to read %s\n", tag_file);
    }
    if (sys::read_file(tag_fh, &tagdata, tag_record_size) != tag_record_size) {
        lock.release();
        say(sys::standard_output, "%s is not in %s\n", caller_name, tag_file);
        not_tagged(area_name);
    }

    char record_name[37];
    name_text(record_name, tagdata.name);
    if (!same_name(caller_name, record_name)) {
        lock.release();
        say(sys::standard_output, "%s shows as \"%s\" in %s\n", caller_name, record_name, tag_file);
        not_tagged(area_name);
    }

    // The search: every whole entry equal to the area counts, byte for byte.
    const int list_length = area_list_length(tagdata);
    char* const list_end = tagdata.areas + list_length;
    for (ch = find_entry(tagdata.areas, list_end, area, entry_length); ch != NULL;
         ch = find_entry(ch + entry_length, list_end, area, entry_length)) {
        if (ends_entry(ch + entry_length, list_end)) {
            say(sys::standard_output, "%s already tagged.\n", area_name);
            match = 1;
        }
    }
    if (match) {
        lock.release();
        sys::close_file(tag_fh);
        return 0;
    }

    // The append and the write-back.  What the entry displaces is kept, so
    // that a write the system cuts short can be put back as it was.
    if (!entry_fits(list_length, entry_length)) {
        lock.release();
        say(sys::standard_output, "No room for %s in %s\n", area_name, tag_file);
        not_tagged(area_name);
    }
    char displaced[41];
    memcpy(displaced, list_end, static_cast<size_t>(entry_length) + 1);
    append_entry(tagdata, list_length, area, entry_length);
    if (sys::seek_file(tag_fh, offset) != offset) {
        lock.release();
        fail("Unable to write %s\n", tag_file);
    }
    const int written = sys::write_file(tag_fh, &tagdata, tag_record_size);
    if (written != tag_record_size) {
        if (written > 0 && sys::seek_file(tag_fh, offset) == offset) {
            memcpy(list_end, displaced, static_cast<size_t>(entry_length) + 1);
            sys::write_file(tag_fh, &tagdata, written);
        }
        lock.release();
        fail("Unable to write %s\n", tag_file);
    }
    lock.release();
    say(sys::standard_output, "%s now tagged.\n", area_name);
    sys::close_file(tag_fh);
    return 0;
}
