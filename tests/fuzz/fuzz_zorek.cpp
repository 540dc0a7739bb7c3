// The fuzz target: one whole run of zorek_run() per input, over an
// in-memory user file and tag file, through a binding of the platform
// services written for it (fuzz_input.h says how the input is read).
//
// The tag file is as large as the input asks (up to 2 GiB) but costs no
// memory: only the caller's 386 bytes are kept, every other byte has a value
// that follows from its position, and a write anywhere but the caller's
// record stops the fuzzer at once.  After every run:
//   - the status is 0, 1 or 2, and the banner came first;
//   - "now tagged" comes with status 0 only, and then the record in the file
//     is exactly the old one with the entry appended at its list's NUL;
//   - every other outcome leaves the record's old bytes, but for a close that
//     failed after the write, which says "Unable to write" with status 2;
//   - a record that changed still has a NUL within its 348-byte area list;
//   - the record was written only under a granted lock (or where locking is
//     unsupported), flushed before its unlock and before "now tagged", and
//     the lock was let go before any line was printed and before the run
//     ended;
//   - where nothing stands in the way, the area is tagged, or reported as
//     already tagged once for each whole entry.
// The sanitizers watch every read and write of the tool's buffers.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "banner.h"
#include "fuzz_input.h"
#include "platform.h"
#include "zorek.h"

namespace {

const int user_fh = 3;
const int tag_fh = 4;
const char banner[] = ZOREK_TEST_BANNER "\n";

struct run_state {
    fuzz::run_input in;
    int64_t record_offset;  // where the caller's record lies
    int64_t tag_size;
    int user_size;
    uint8_t record_now[fuzz::record_size];

    bool user_open, tag_open;
    int64_t user_pos, tag_pos;
    int operations;
    bool fault_hit;
    bool unlock_failed;
    bool tag_close_failed;
    bool locked;
    bool lock_unsupported;
    bool unflushed;             // bytes of the record written since the last flush
    bool termination_deferred;  // between defer_termination() and allow_termination()

    char out[32768], err[4096];  // up to 347 lines of "already tagged"
    size_t out_used, err_used;
    jmp_buf exit_jump;
};

run_state run;

[[noreturn]] void violation(const char* what) {
    fprintf(stderr, "fuzz check failed: %s\n", what);
    fprintf(stderr, "--- standard output\n%.*s--- standard error\n%.*s---\n",
            static_cast<int>(run.out_used), run.out, static_cast<int>(run.err_used), run.err);
    abort();
}

// Every byte of the tag file outside the caller's record, as it always is.
uint8_t background(int64_t p) {
    if (p < 2) return run.in.first_two[p];
    return static_cast<uint8_t>((p * 131 + 7) ^ (p >> 11));
}

uint8_t tag_byte(int64_t p) {
    if (p >= run.record_offset && p < run.record_offset + fuzz::record_size)
        return run.record_now[p - run.record_offset];
    return background(p);
}

// Whether this file operation is the one that fails.
bool faulted() {
    ++run.operations;
    if (run.operations != run.in.fault_at) return false;
    run.fault_hit = true;
    return true;
}

bool shortened() { return (run.in.fault_how & 0x80) != 0; }
int short_count(int count) {
    int most = (run.in.fault_how & 0x7F) * 3;
    return most < count ? most : count;
}

}  // namespace

namespace sys {

file_handle open_shared(const char* path, access_mode mode) {
    if (faulted()) return no_file;
    if (strcmp(path, "LASTUSER.BBS") == 0) {
        if (mode != read_only) violation("the user file opened for writing");
        if (run.user_open) violation("the user file opened twice");
        run.user_open = true;
        run.user_pos = 0;
        return user_fh;
    }
    if (strcmp(path, "MTAG.BBS") == 0) {
        if (mode != read_write) violation("the tag file opened read-only");
        if (run.tag_open) violation("the tag file opened twice");
        run.tag_open = true;
        run.tag_pos = 0;
        return tag_fh;
    }
    violation("a file opened that is neither of the two");
}

int read_file(file_handle fh, void* buffer, int count) {
    if (count < 0) violation("a read of a negative count");
    bool fault = faulted();
    if (fault && !shortened()) return -1;
    if (fault) count = short_count(count);
    uint8_t* to = static_cast<uint8_t*>(buffer);
    if (fh == user_fh && run.user_open) {
        int64_t left = run.user_size - run.user_pos;
        int n = left < count ? static_cast<int>(left < 0 ? 0 : left) : count;
        for (int k = 0; k < n; ++k) {
            int64_t p = run.user_pos + k;
            uint8_t b = static_cast<uint8_t>(p * 7);
            if (p < fuzz::name_size)
                b = run.in.caller_name[p];
            else if (p == 108)
                b = static_cast<uint8_t>(run.in.lastread_ptr & 0xFF);
            else if (p == 109)
                b = static_cast<uint8_t>(run.in.lastread_ptr >> 8);
            to[k] = b;
        }
        run.user_pos += n;
        return n;
    }
    if (fh == tag_fh && run.tag_open) {
        int64_t left = run.tag_size - run.tag_pos;
        int n = left < count ? static_cast<int>(left < 0 ? 0 : left) : count;
        for (int k = 0; k < n; ++k) to[k] = tag_byte(run.tag_pos + k);
        run.tag_pos += n;
        return n;
    }
    violation("a read of a handle that is not open");
}

int write_file(file_handle fh, const void* buffer, int count) {
    if (fh != tag_fh || !run.tag_open) violation("a write to a handle other than the tag file");
    if (count < 0) violation("a write of a negative count");
    bool fault = faulted();
    if (fault && !shortened()) return -1;
    if (fault) count = short_count(count);
    if (!run.locked && !run.lock_unsupported) violation("the record written without its lock");
    if (!run.termination_deferred) violation("a write outside the section that defers termination");
    const uint8_t* from = static_cast<const uint8_t*>(buffer);
    for (int k = 0; k < count; ++k) {
        int64_t p = run.tag_pos + k;
        if (p < run.record_offset || p >= run.record_offset + fuzz::record_size)
            violation("a byte written outside the caller's record");
        run.record_now[p - run.record_offset] = from[k];
    }
    run.tag_pos += count;
    run.unflushed = run.unflushed || count > 0;
    return count;
}

int32_t seek_file(file_handle fh, int32_t offset) {
    if (fh != tag_fh || !run.tag_open) violation("a seek on a handle other than the tag file");
    if (faulted()) return -1;
    if (offset < 0) violation("a seek to a negative offset");
    run.tag_pos = offset;
    return offset;
}

lock_result lock_region(file_handle fh, int32_t offset, int32_t length) {
    if (fh != tag_fh || !run.tag_open) violation("a lock on a handle other than the tag file");
    if (offset != run.record_offset || length != fuzz::record_size)
        violation("a lock on something other than the caller's record");
    if (run.locked) violation("the record locked twice");
    if (!run.termination_deferred) violation("a lock outside the section that defers termination");
    if (faulted()) {
        if (run.in.fault_how & 1) {
            run.lock_unsupported = true;
            return lock_unsupported;
        }
        return lock_held;
    }
    run.locked = true;
    return lock_granted;
}

int unlock_region(file_handle fh, int32_t offset, int32_t length) {
    if (fh != tag_fh || !run.tag_open) violation("an unlock on a handle other than the tag file");
    if (!run.locked) violation("an unlock of a record not locked");
    if (!run.termination_deferred)
        violation("an unlock outside the section that defers termination");
    if (offset != run.record_offset || length != fuzz::record_size)
        violation("an unlock of another range than the lock's");
    if (run.unflushed) violation("the record unlocked before what was written of it was flushed");
    if (faulted()) {
        run.unlock_failed = true;
        return -1;
    }
    run.locked = false;
    return 0;
}

int flush_file(file_handle fh) {
    if (fh != tag_fh || !run.tag_open) violation("a flush of a handle other than the tag file");
    if (!run.termination_deferred) violation("a flush outside the section that defers termination");
    if (faulted()) return -1;
    run.unflushed = false;
    return 0;
}

int close_file(file_handle fh) {
    bool fault = faulted();
    if (fh == user_fh && run.user_open)
        run.user_open = false;
    else if (fh == tag_fh && run.tag_open) {
        run.tag_open = false;
        run.tag_close_failed = fault;
    } else
        violation("a close of a handle that is not open");
    return fault ? -1 : 0;
}

void console_write(stream s, const char* text, int length) {
    if (length < 0) violation("a console write of a negative length");
    if (run.locked && !run.unlock_failed)
        violation("console text printed while the record is locked");
    char* to = s == standard_output ? run.out : run.err;
    size_t& used = s == standard_output ? run.out_used : run.err_used;
    if (s != standard_output && s != standard_error) violation("a write to an unknown stream");
    const size_t room = s == standard_output ? sizeof run.out : sizeof run.err;
    if (used + static_cast<size_t>(length) > room) violation("far too much console text");
    memcpy(to + used, text, static_cast<size_t>(length));
    used += static_cast<size_t>(length);
}

void defer_termination() {
    if (run.termination_deferred) violation("termination deferred twice");
    run.termination_deferred = true;
}

void allow_termination() {
    if (!run.termination_deferred) violation("termination allowed but never deferred");
    run.termination_deferred = false;
}

void exit_process(int status) {
    if (run.termination_deferred) violation("the run ended with termination deferred");
    longjmp(run.exit_jump, status + 1);
}

}  // namespace sys

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(const uint8_t* a, const uint8_t* b) {
    for (int k = 0; k < fuzz::name_size; ++k) {
        if (upper(static_cast<char>(a[k])) != upper(static_cast<char>(b[k]))) return false;
        if (a[k] == 0) return true;
    }
    return true;  // no NUL in either: all 36 bytes alike
}

// How many lines of the text are exactly line (which ends in its '\n').
size_t lines_equal(const char* text, size_t length, const char* line) {
    size_t n = strlen(line), c = 0;
    for (size_t k = 0; k + n <= length; ++k) {
        if ((k == 0 || text[k - 1] == '\n') && memcmp(text + k, line, n) == 0) ++c;
    }
    return c;
}

// Whether the text's last line is exactly line.
bool last_line(const char* text, size_t length, const char* line) {
    size_t n = strlen(line);
    return n <= length && memcmp(text + length - n, line, n) == 0 &&
           (n == length || text[length - n - 1] == '\n');
}

// Whole entries equal to entry in the list (entry holds no mark but its
// first byte, so occurrences never overlap).
int whole_entries(const uint8_t* list, int list_length, const char* entry, int length) {
    int found = 0;
    for (int k = 0; k + length <= list_length; ++k) {
        if (memcmp(list + k, entry, static_cast<size_t>(length)) != 0) continue;
        if (k + length == list_length || list[k + length] == 0x01) ++found;
    }
    return found;
}

void check(int status) {
    const fuzz::run_input& in = run.in;
    const uint8_t* old_record = in.record;
    if (status < 0 || status > 2) violation("a status other than 0, 1 or 2");
    if (run.out_used < sizeof banner - 1 || memcmp(run.out, banner, sizeof banner - 1) != 0)
        violation("the banner is not the first output");
    if (run.locked && !run.unlock_failed) violation("the record still locked at the end");

    // What the tool should make of the area name.
    char area[fuzz::most_area + 1];
    size_t area_length = strlen(in.area);
    for (size_t k = 0; k <= area_length; ++k) area[k] = upper(in.area[k]);
    char entry[fuzz::most_area + 2];
    entry[0] = 0x01;
    memcpy(entry + 1, area, area_length + 1);
    const int entry_length = static_cast<int>(area_length) + 1;

    char now_line[fuzz::most_area + 32], already_line[fuzz::most_area + 32];
    snprintf(now_line, sizeof now_line, "%s now tagged.\n", area);
    snprintf(already_line, sizeof already_line, "%s already tagged.\n", area);
    // The outcome is the last line; a name from the tag file, shown in a
    // line before it, may hold any text.
    const bool now_tagged = area_length > 0 && last_line(run.out, run.out_used, now_line);
    const bool already = area_length > 0 && last_line(run.out, run.out_used, already_line);

    const bool changed = memcmp(run.record_now, old_record, fuzz::record_size) != 0;
    const void* old_nul = memchr(old_record + fuzz::list_at, 0, fuzz::list_size);
    const int list_length =
        old_nul
            ? static_cast<int>(static_cast<const uint8_t*>(old_nul) - old_record) - fuzz::list_at
            : fuzz::list_size;

    // A close that fails after the write is a failed write, though the
    // record is in the file.
    const bool written_unclosed = run.tag_close_failed && status == 2 &&
                                  last_line(run.err, run.err_used, "Unable to write MTAG.BBS\n");
    if (now_tagged && status != 0) violation("\"now tagged\" with a status other than 0");
    if (now_tagged && run.unflushed) violation("\"now tagged\" with the record not flushed");
    if (now_tagged && already) violation("both \"now tagged\" and \"already tagged\"");
    if (status == 0 && !now_tagged && !already) violation("status 0 without an outcome line");
    if (now_tagged || (changed && written_unclosed)) {
        uint8_t expected[fuzz::record_size];
        memcpy(expected, old_record, fuzz::record_size);
        if (!old_nul || list_length + entry_length > fuzz::list_size - 1)
            violation("tagged for an entry that cannot fit");
        memcpy(expected + fuzz::list_at + list_length, entry,
               static_cast<size_t>(entry_length) + 1);
        if (memcmp(run.record_now, expected, fuzz::record_size) != 0)
            violation("tagged, but the record is not the old one with the entry appended");
    } else if (changed) {
        violation("the record changed without \"now tagged\"");
    }
    if (changed && memchr(run.record_now + fuzz::list_at, 0, fuzz::list_size) == NULL)
        violation("the area list has lost its NUL");

    // Where nothing stands in the way, the outcome is known.
    const int16_t stored = static_cast<int16_t>(in.first_two[0] | in.first_two[1] << 8);
    const bool clear_run = !run.fault_hit && area_length > 0 && area_length <= 39 &&
                           memchr(area, 0x01, area_length) == NULL && !in.short_user_file &&
                           (stored <= 0 || stored >= fuzz::record_size) &&
                           run.tag_size >= run.record_offset + fuzz::record_size &&
                           same_name(in.caller_name, old_record + 2) && old_nul != NULL;
    if (!clear_run) return;
    const int entries = whole_entries(old_record + fuzz::list_at, list_length, entry, entry_length);
    if (entries > 0) {
        if (status != 0 ||
            lines_equal(run.out, run.out_used, already_line) != static_cast<size_t>(entries))
            violation("not one \"already tagged\" for each whole entry");
    } else if (list_length + entry_length <= fuzz::list_size - 1) {
        if (!now_tagged) violation("a run with nothing in its way did not tag the area");
    } else if (status != 1) {
        violation("a full list did not end with status 1");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    memset(&run, 0, sizeof run);
    run.in = fuzz::decode(data, size);
    const fuzz::run_input& in = run.in;

    if (in.name_from_record) {
        memcpy(run.in.caller_name, in.record + 2, fuzz::name_size);
        if (in.name_case_turned) {
            for (uint8_t& c : run.in.caller_name) {
                if (c >= 'a' && c <= 'z')
                    c = static_cast<uint8_t>(c - 'a' + 'A');
                else if (c >= 'A' && c <= 'Z')
                    c = static_cast<uint8_t>(c - 'A' + 'a');
            }
        }
    }
    run.user_size = in.short_user_file ? in.user_file_length % fuzz::user_size : fuzz::user_size;

    int16_t stored = static_cast<int16_t>(in.first_two[0] | in.first_two[1] << 8);
    int64_t length = stored <= 0 ? fuzz::record_size : stored;
    run.record_offset = static_cast<int64_t>(in.lastread_ptr) * length;
    // A record that starts within the file's first two bytes holds them.
    for (int64_t p = run.record_offset; p < 2; ++p)
        run.in.record[p - run.record_offset] = in.first_two[p];
    const int64_t record_end = run.record_offset + fuzz::record_size;
    if (in.file_end == 0)
        run.tag_size = record_end;
    else if (in.file_end <= fuzz::record_size)
        run.tag_size = record_end - in.file_end;
    else
        run.tag_size = (in.file_end - fuzz::record_size - 1) % 3;
    memcpy(run.record_now, run.in.record, fuzz::record_size);

    char program[] = "zorek";
    char area_arg[2 + fuzz::most_area + 1] = "/m";
    memcpy(area_arg + 2, in.area, strlen(in.area) + 1);
    char* argv[] = {program, area_arg, NULL};

    int status;
    int jumped = setjmp(run.exit_jump);
    if (jumped == 0)
        status = zorek_run(2, argv);
    else
        status = jumped - 1;
    // ZOREK_FUZZ_SHOW=1 shows what each input made of the run.
    static const bool show = getenv("ZOREK_FUZZ_SHOW") != NULL;
    if (show)
        fprintf(stderr, "status %d, %d file operations%s\n%.*s%.*s", status, run.operations,
                run.fault_hit ? ", one failed" : "", static_cast<int>(run.out_used), run.out,
                static_cast<int>(run.err_used), run.err);
    check(status);
    return 0;
}
