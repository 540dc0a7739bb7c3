// HOLD.EXE: another OS/2 program that holds a file open, and a range of it
// locked, while a test runs (run under os2_host):
//
//   HOLD.EXE MODE PATH OFFSET LENGTH
//
// It opens PATH with the open mode MODE (access and sharing, in hex: 42 is
// read-write, deny-none), locks LENGTH bytes from OFFSET unless LENGTH is
// 0, says "locked" on standard output once it holds them, and keeps file
// and lock until its standard input ends.  A failure ends it with the
// system's error code as its status, having said nothing.
#include <stdint.h>

#include "test_image.h"

using test_image::end;

namespace {

char* arguments[8];

// A number in the base given; false for anything but its digits.
bool number(const char* text, uint32_t base, uint32_t& value) {
    value = 0;
    if (*text == 0) return false;
    for (; *text != 0; ++text) {
        const char c = static_cast<char>(*text | 0x20);
        const uint32_t digit = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                               : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                                                      : base;
        if (digit >= base) return false;
        value = value * base + digit;
    }
    return true;
}

}  // namespace

extern "C" void ZOREK_SYSTEM_CALL os2_start(uint32_t, uint32_t, const char*, char* command_line) {
    uint32_t mode = 0, offset = 0, range = 0;
    if (test_image::arguments_of(command_line, arguments, 8) != 4 ||
        !number(arguments[0], 16, mode) || !number(arguments[2], 10, offset) ||
        !number(arguments[3], 10, range))
        end(87);
    os2::HFILE file = 0;
    os2::ULONG action = 0, count = 0;
    os2::APIRET rc =
        os2::DosOpen(arguments[1], &file, &action, 0, os2::FILE_NORMAL,
                     os2::OPEN_ACTION_FAIL_IF_NEW | os2::OPEN_ACTION_OPEN_IF_EXISTS, mode, nullptr);
    if (rc != os2::NO_ERROR) end(rc);
    const os2::FILELOCK none = {0, 0};
    const os2::FILELOCK lock = {static_cast<os2::LONG>(offset), static_cast<os2::LONG>(range)};
    if (range != 0 && (rc = os2::DosSetFileLocks(file, &none, &lock, 0, 0)) != os2::NO_ERROR)
        end(rc);
    os2::DosWrite(1, "locked\r\n", 8, &count);
    char c;
    while (os2::DosRead(0, &c, 1, &count) == os2::NO_ERROR && count == 1) {
    }
    end(0);
}
