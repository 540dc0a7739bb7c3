// BRKSTATE.COM: DOS's BREAK for the emulator tests, whose shell has no
// BREAK command.
//
//   BRKSTATE [ON|OFF]
//
// With ON or OFF, sets BREAK so first.  Then shows it, "BREAK is on" or
// "BREAK is off", and ends with status 1 for on, 0 for off; any other
// argument is status 255 with a line on standard error.  Built as ARGV.COM
// is, with the start-up of ZOREK16.COM and these entry functions in place
// of the tool's.
#include "dos/int21.h"
#include "platform.h"
#include "string_routines.h"
#include "zorek.h"

namespace {

// Function 33h: AL = 0 gets BREAK in DL, AL = 1 sets it from DL.
uint16_t break_checking(uint16_t ax, uint16_t dl) {
    dos::int21_registers r = {};
    r.ax = ax;
    r.dx = dl;
    dos::int21(r);
    return static_cast<uint16_t>(r.dx & 0xFF);
}

void say(sys::stream s, const char* text) {
    sys::console_write(s, text, static_cast<int>(strlen(text)));
}

bool is(const char* arg, const char* word) { return memcmp(arg, word, strlen(word) + 1) == 0; }

}  // namespace

int zorek_run(int argc, char** argv) {
    if (argc == 2 && is(argv[1], "ON")) {
        break_checking(0x3301, 1);
    } else if (argc == 2 && is(argv[1], "OFF")) {
        break_checking(0x3301, 0);
    } else if (argc != 1) {
        say(sys::standard_error, "usage: BRKSTATE [ON|OFF]\n");
        return 255;
    }
    const bool on = break_checking(0x3300, 0) != 0;
    say(sys::standard_output, on ? "BREAK is on\n" : "BREAK is off\n");
    return on ? 1 : 0;
}

// A line cut short: a usage error here.
int zorek_refuse_cut_line(const char*) {
    say(sys::standard_error, "usage: BRKSTATE [ON|OFF]\n");
    return 255;
}
