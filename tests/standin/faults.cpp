// Fault injection and call tracing of the host stand-ins; the variables are
// described in standin/faults.h.
#include "standin/faults.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace standin {
namespace {

const int most_faults = 32;
const int most_names = 16;
const int name_size = 24;

// One item of ZOREK_STANDIN_FAULTS. "12=error:5" is nth_call, the twelfth call of the process;
// "read#2=short:10" is nth_of_name; "read=error:5" is every_of_name, which leaves ordinal unused.
struct rule {
    enum { nth_call, nth_of_name, every_of_name } target;
    char name[name_size];
    unsigned long ordinal;
    fault effect;
};

// rules[0] to rules[rule_count - 1] are parsed rules. names and name_calls run in parallel, with
// name_count entries in use.
struct state {
    bool ready;
    rule rules[most_faults];
    int rule_count;
    unsigned long calls;
    char names[most_names][name_size];  // the names seen, for their counts
    unsigned long name_calls[most_names];
    int name_count;
    int trace_fd;
};

// Static storage starts zeroed, so ready is false and the counts are 0 before the first
// next_call().
state the;

// Compares without regard to the case of A to Z, whatever the locale. A name that is only the
// start of the other differs at its ending zero.
bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
        if (x == 0) return true;
    }
}

void say_raw(const char* text) {
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

// Prints the whole variable, not just the failing item. _exit() leaves at once, without exit
// handlers or flushing of stdio buffers.
[[noreturn]] void bad_faults(const char* value) {
    say_raw("zorek stand-in: bad ZOREK_STANDIN_FAULTS: ");
    say_raw(value);
    say_raw("\n");
    _exit(125);
}

// A decimal number of at least one digit, from p up to end.
bool number(const char* p, const char* end, unsigned long& value) {
    if (p == end) return false;
    value = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > 0xFFFFFFFFul) return false;
    }
    return true;
}

bool starts_with(const char* p, const char* end, const char* prefix) {
    size_t n = strlen(prefix);
    return static_cast<size_t>(end - p) >= n && memcmp(p, prefix, n) == 0;
}

// Reads one item, p up to end, where end is a comma or the string's ending zero. It may fill part
// of r before it returns false; get_ready() then ends the process, so no such rule is used.
bool parse_rule(const char* p, const char* end, rule& r) {
    const char* equals = static_cast<const char*>(memchr(p, '=', static_cast<size_t>(end - p)));
    if (equals == nullptr) return false;

    const char* effect = equals + 1;
    unsigned long value = 0;
    // Both prefixes are six characters long, hence effect + 6 for either.
    if (starts_with(effect, end, "error:") && number(effect + 6, end, value))
        r.effect.kind = fault::error;
    else if (starts_with(effect, end, "short:") && number(effect + 6, end, value))
        r.effect.kind = fault::shorten;
    else
        return false;
    r.effect.value = static_cast<uint32_t>(value);

    const char* hash = static_cast<const char*>(memchr(p, '#', static_cast<size_t>(equals - p)));
    // Digits alone before the "=" count calls of every name. This is tried before the name, or
    // "12" would be taken for one. Ordinals start at 1, so 0 is refused.
    if (number(p, equals, r.ordinal)) {
        r.target = rule::nth_call;
        return r.ordinal > 0;
    }
    const char* name_end = hash ? hash : equals;
    // name_size includes the ending zero, so a name has 1 to 23 characters.
    if (name_end == p || name_end - p >= name_size) return false;
    memcpy(r.name, p, static_cast<size_t>(name_end - p));
    r.name[name_end - p] = 0;
    if (hash == nullptr) {
        r.target = rule::every_of_name;
        return true;
    }
    r.target = rule::nth_of_name;
    return number(hash + 1, equals, r.ordinal) && r.ordinal > 0;
}

void get_ready() {
    the.ready = true;
    // 0 is a valid descriptor, so the zeroed state would not mean "no trace".
    the.trace_fd = -1;
    const char* trace = getenv("ZOREK_STANDIN_TRACE");
    if (trace && *trace)
        the.trace_fd = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    const char* faults = getenv("ZOREK_STANDIN_FAULTS");
    if (faults == nullptr || *faults == 0) return;
    const char* p = faults;
    for (;;) {
        const char* end = strchr(p, ',');
        if (end == nullptr) end = p + strlen(p);
        // The count is tested first, so that a 33rd rule is never parsed past the array. An empty
        // item, as after a trailing comma, has no "=" and is refused too.
        if (the.rule_count == most_faults || !parse_rule(p, end, the.rules[the.rule_count]))
            bad_faults(faults);
        ++the.rule_count;
        if (*end == 0) break;
        p = end + 1;
    }
}

// Returns which call of this name this is, from 1. Once the table is full a new name gets 0, which
// no "name#n" rule matches; rules by name alone still apply.
unsigned long count_name(const char* name) {
    for (int i = 0; i < the.name_count; ++i) {
        if (same_name(the.names[i], name)) return ++the.name_calls[i];
    }
    if (the.name_count == most_names) return 0;
    size_t n = strlen(name);
    if (n >= static_cast<size_t>(name_size)) n = name_size - 1;
    memcpy(the.names[the.name_count], name, n);
    the.names[the.name_count][n] = 0;
    the.name_calls[the.name_count] = 1;
    return the.name_calls[the.name_count++];
}

// The first matching rule wins, in the order of the variable: with "read#2=error:5,read=short:1"
// the second read gets the error and the others are shortened.
const rule* match(const char* name, unsigned long call, unsigned long of_name) {
    for (int i = 0; i < the.rule_count; ++i) {
        const rule& r = the.rules[i];
        if (r.target == rule::nth_call
                ? r.ordinal == call
                : same_name(r.name, name) &&
                      (r.target == rule::every_of_name || r.ordinal == of_name))
            return &r;
    }
    return nullptr;
}

// Text gathered for one trace line, written in one request.
struct line {
    char text[128];
    size_t used = 0;

    void put(const char* s) {
        while (*s && used < sizeof text) text[used++] = *s++;
    }
    // Digits come out lowest first and are copied back reversed; the do loop makes 0 print as "0".
    void put(unsigned long v) {
        char digits[24];
        int n = 0;
        do digits[n++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        while (n > 0 && used < sizeof text) text[used++] = digits[--n];
    }
};

// Call 7, the second "read", on handle 5 with an error rule of 13 gives "7 read 2 5 error:13". A
// negative handle prints as "-". Needs an open trace_fd, which next_call() checks.
void trace(unsigned long call, const char* name, unsigned long of_name, long handle,
           const rule* applied, const char* note) {
    line l;
    l.put(call);
    l.put(" ");
    l.put(name);
    l.put(" ");
    l.put(of_name);
    l.put(" ");
    if (handle < 0)
        l.put("-");
    else
        l.put(static_cast<unsigned long>(handle));
    if (applied) {
        l.put(applied->effect.kind == fault::error ? " error:" : " short:");
        l.put(static_cast<unsigned long>(applied->effect.value));
    }
    if (note) {
        l.put(" ");
        l.put(note);
    }
    l.put("\n");
    ssize_t ignored = write(the.trace_fd, l.text, l.used);
    (void)ignored;
}

}  // namespace

namespace {
// Shared by both note() forms: the text returned lasts only until the next note(), and longer text
// is cut to fit.
char note_buffer[4200];
}

const char* note(const char* label, unsigned long number) {
    snprintf(note_buffer, sizeof note_buffer, "%s%lu", label, number);
    return note_buffer;
}

const char* note(const char* label, const char* text) {
    snprintf(note_buffer, sizeof note_buffer, "%s%s", label, text);
    return note_buffer;
}

// Counts the call before matching, so ordinals start at 1. A call with can_fail false is still
// counted and traced, and so moves the ordinals of later calls, but takes no fault.
fault next_call(const char* name, long handle, bool can_fail, const char* note) {
    if (!the.ready) get_ready();
    const unsigned long call = ++the.calls;
    const unsigned long of_name = count_name(name);
    const rule* r = can_fail ? match(name, call, of_name) : nullptr;
    if (the.trace_fd >= 0) trace(call, name, of_name, handle, r, note);
    if (r == nullptr) return fault{fault::none, 0};
    return r->effect;
}

}  // namespace standin
