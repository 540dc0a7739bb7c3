// LOCKS.EXE: what DosSetFileLocks, DosRead and DosWrite answer, step by
// step, on one handle of a file (run under os2_host; linked with the OS/2
// stand-in, the same program of this machine):
//
//   LOCKS.EXE PATH STEP...
//
// It opens PATH read-write, deny-none, and takes each STEP in turn:
// lock:OFFSET:LENGTH and unlock:OFFSET:LENGTH (DosSetFileLocks, with the
// other range of no length), read:OFFSET:LENGTH and write:OFFSET:LENGTH
// (DosSetFilePtr to OFFSET, then up to 64 bytes), writing the call's
// return code on a line of its own (CR LF).  Numbers are decimal and may
// be negative.  A failed open or a step it cannot read ends it with the
// error code (87 for a step) as its status, having said nothing more.
#include <stdint.h>

#include "test_image.h"

using test_image::end;

namespace {

char* arguments[40];

bool same(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

// A decimal number, perhaps negative, ended by a colon or the text's end;
// text is moved past the colon.
bool number(const char*& text, int32_t& value) {
    const bool negative = *text == '-';
    if (negative) ++text;
    if (*text < '0' || *text > '9') return false;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        if (v > 0x7FFFFFFF) return false;
    }
    if (*text == ':') ++text;
    value = static_cast<int32_t>(negative ? -v : v);
    return true;
}

void say(os2::APIRET rc) {
    char line[16];
    int n = 0;
    char digits[12];
    int d = 0;
    do digits[d++] = static_cast<char>('0' + rc % 10);
    while ((rc /= 10) != 0);
    while (d > 0) line[n++] = digits[--d];
    line[n++] = '\r';
    line[n++] = '\n';
    os2::ULONG written = 0;
    os2::DosWrite(1, line, static_cast<os2::ULONG>(n), &written);
}

os2::APIRET step(os2::HFILE file, const char* text) {
    char kind[8];
    int k = 0;
    while (*text != 0 && *text != ':' && k < 7) kind[k++] = *text++;
    kind[k] = 0;
    if (*text++ != ':') end(os2::ERROR_INVALID_PARAMETER);
    int32_t offset = 0, length = 0;
    if (!number(text, offset) || !number(text, length) || *text != 0)
        end(os2::ERROR_INVALID_PARAMETER);
    const os2::FILELOCK none = {0, 0}, range = {offset, length};
    if (same(kind, "lock")) return os2::DosSetFileLocks(file, &none, &range, 0, 0);
    if (same(kind, "unlock")) return os2::DosSetFileLocks(file, &range, &none, 0, 0);
    const bool reading = same(kind, "read");
    if (!reading && !same(kind, "write")) end(os2::ERROR_INVALID_PARAMETER);
    os2::ULONG at = 0, count = 0;
    os2::APIRET rc = os2::DosSetFilePtr(file, offset, os2::FILE_BEGIN, &at);
    if (rc != os2::NO_ERROR) return rc;
    static char bytes[64];
    const os2::ULONG n = length < 0 || length > 64 ? 64 : static_cast<os2::ULONG>(length);
    return reading ? os2::DosRead(file, bytes, n, &count) : os2::DosWrite(file, bytes, n, &count);
}

}  // namespace

extern "C" void ZOREK_SYSTEM_CALL os2_start(uint32_t, uint32_t, const char*, char* command_line) {
    const int n = test_image::arguments_of(command_line, arguments, 40);
    if (n < 1) end(os2::ERROR_INVALID_PARAMETER);
    os2::HFILE file = 0;
    os2::ULONG action = 0;
    const os2::APIRET rc =
        os2::DosOpen(arguments[0], &file, &action, 0, os2::FILE_NORMAL,
                     os2::OPEN_ACTION_FAIL_IF_NEW | os2::OPEN_ACTION_OPEN_IF_EXISTS,
                     os2::OPEN_ACCESS_READWRITE | os2::OPEN_SHARE_DENYNONE, nullptr);
    if (rc != os2::NO_ERROR) end(rc);
    for (int i = 1; i < n; ++i) say(step(file, arguments[i]));
    end(0);
}
