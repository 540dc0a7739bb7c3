// Stand-in for interrupt 21h on POSIX, so that the DOS binding builds, runs
// and is tested on this machine.  It answers the functions zorek calls as
// DOS 3.3 or later with file sharing support does, on a PC with one floppy
// drive, and every other function as an invalid one.  Handles are the
// host's file descriptors; the pointer in ds_dx is used as it is.  Fault
// injection, tracing, the switch to a DOS without file sharing support and
// the diskette prompt of the phantom drive: see standin/faults.h.
#include "dos/int21.h"

#include <string.h>
#include <unistd.h>

#include "standin/faults.h"
#include "standin/files.h"

namespace {

using dos::error::invalid_access;
using dos::error::invalid_function;

// Two hex digits and "h": the name a function has in the trace and in faults.
void name_of(uint8_t function, char (&name)[4]) {
    const char hex[] = "0123456789ABCDEF";
    name[0] = hex[function >> 4];
    name[1] = hex[function & 0xF];
    name[2] = 'h';
    name[3] = 0;
}

// The IOCTL calls take a handle in BX but for the drive map's, which takes a
// drive.
bool takes_handle(uint16_t ax) {
    switch (ax >> 8) {
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42:
    case 0x5C:
    case 0x68:
        return true;
    case 0x44:
        return (ax & 0xFF) != 0x0E;
    default:
        return false;
    }
}

// The one floppy drive of the PC answers to A: and B:, and DOS starts with
// A: as the letter in use.  The current folder is on C:, which, like every
// drive but the floppy, has one letter.
const uint8_t floppy_in_use = 1;
const uint8_t current_drive = 3;

// The drive a path names (1 for A:), or 0.
uint8_t drive_of(const char* path) {
    const uint8_t drive = static_cast<uint8_t>((path[0] | 0x20) - 'a' + 1);
    return static_cast<uint8_t>(drive - 1) < 26 && path[1] == ':' ? drive : 0;
}

// The floppy's letter not in use: DOS asks on the screen for the diskette
// and waits for a key, which at a node with nobody at it never comes.  No
// critical error, so no handler of the program's sees it.  The stand-in
// shows the prompt on standard error and ends as timeout(1) ends a command
// that hangs.
[[noreturn]] void diskette_prompt(uint8_t drive) {
    const char letter[] = {static_cast<char>('A' + drive - 1), 0};
    const char* const texts[] = {"Insert diskette for drive ", letter,
                                 ": and press any key when ready\n"
                                 "zorek stand-in: the run waits here for a key, for ever\n"};
    for (const char* text : texts) {
        ssize_t ignored = write(2, text, strlen(text));
        (void)ignored;
    }
    standin::end_process(124);
}

// BREAK: on as the stand-in starts, unless it is told otherwise.
bool break_on = !standin::switched_on("ZOREK_STANDIN_DOS_BREAK_OFF");

// The console's calls: with BREAK OFF, the only ones that look for a break.
bool console_call(const dos::int21_registers& r) {
    const uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    return (function == 0x3F || function == 0x40) && r.bx <= 2;
}

bool sharing_loaded() {
    static const bool loaded = !standin::switched_on("ZOREK_STANDIN_DOS_NO_SHARING");
    return loaded;
}

// Sets the carry and AX from a result of the shared file work.
bool outcome(dos::int21_registers& r, uint32_t error) {
    if (error != 0) r.ax = static_cast<uint16_t>(error);
    return error != 0;
}

int32_t cx_dx(const dos::int21_registers& r) {
    return static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
}

bool open_file(dos::int21_registers& r) {
    const uint8_t mode = static_cast<uint8_t>(r.ax & 0xFF);
    // Deny-none sharing, inheritable, read, write or read/write access.
    if ((mode & 0xF0) != 0x40 || (mode & 0x0F) > 2) return outcome(r, invalid_access);
    const uint8_t drive = drive_of(static_cast<const char*>(r.ds_dx));
    if ((drive == 1 || drive == 2) && drive != floppy_in_use) diskette_prompt(drive);
    int fd = -1;
    uint32_t error =
        standin::open_existing(static_cast<const char*>(r.ds_dx), (mode & 0x0F) != 0, fd);
    if (error == 0) r.ax = static_cast<uint16_t>(fd);
    return outcome(r, error);
}

bool transfer(dos::int21_registers& r, const standin::fault& f, bool writing) {
    uint32_t actual = 0;
    const uint32_t count = standin::limit(f, r.cx);
    uint32_t error = writing
                         ? standin::write_at_pointer(r.bx, r.ds_dx, count, sharing_loaded(), actual)
                         : standin::read_at_pointer(r.bx, r.ds_dx, count, sharing_loaded(), actual);
    if (error == 0) r.ax = static_cast<uint16_t>(actual);
    return outcome(r, error);
}

bool move_pointer(dos::int21_registers& r) {
    const uint8_t method = static_cast<uint8_t>(r.ax & 0xFF);
    if (method > 2) return outcome(r, invalid_function);
    // From the start CX:DX is a position; from elsewhere a signed distance.
    const int64_t distance =
        method == 0 ? static_cast<int64_t>(static_cast<uint32_t>(cx_dx(r))) : cx_dx(r);
    uint32_t position = 0;
    uint32_t error = standin::move_pointer(r.bx, distance, method, position);
    if (error == 0) {
        r.dx = static_cast<uint16_t>(position >> 16);
        r.ax = static_cast<uint16_t>(position & 0xFFFF);
    }
    return outcome(r, error);
}

bool record_locking(dos::int21_registers& r) {
    const uint8_t action = static_cast<uint8_t>(r.ax & 0xFF);
    if (!sharing_loaded() || action > 1) return outcome(r, invalid_function);
    const int64_t offset = static_cast<uint32_t>(cx_dx(r));
    const int64_t length = (static_cast<uint32_t>(r.si) << 16) | r.di;
    return outcome(r, action == 0 ? standin::lock_range(r.bx, offset, length)
                                  : standin::unlock_range(r.bx, offset, length));
}

// Function 33h: AL = 0 gets BREAK's state in DL, AL = 1 sets it from DL
// (anything but 0 is on).  No carry ever: another AL comes back as FFh.
bool break_checking(dos::int21_registers& r) {
    switch (r.ax & 0xFF) {
    case 0:
        r.dx = static_cast<uint16_t>((r.dx & 0xFF00) | (break_on ? 1 : 0));
        break;
    case 1:
        break_on = (r.dx & 0xFF) != 0;
        break;
    default:
        r.ax = static_cast<uint16_t>(r.ax | 0xFF);
        break;
    }
    return false;
}

// IOCTL Get Logical Drive Map (440Eh), the drive in BL (0: the current
// one): AL is 0 for a drive with one letter, else the letter in use.  Only
// drives A: to Z: are there.
bool logical_drive_map(dos::int21_registers& r) {
    uint8_t drive = static_cast<uint8_t>(r.bx & 0xFF);
    if (drive == 0) drive = current_drive;
    if (drive > 26) return outcome(r, dos::error::invalid_drive);
    const uint8_t answer = drive <= 2 ? floppy_in_use : 0;
    r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | answer);
    return false;
}

bool device_information(dos::int21_registers& r) {
    if ((r.ax & 0xFF) == 0x0E) return logical_drive_map(r);
    if ((r.ax & 0xFF) != 0) return outcome(r, invalid_function);
    standin::handle_kind kind = standin::disk_file;
    uint32_t error = standin::kind_of(r.bx, kind);
    // Bit 7: a character device, which is what DOS would make of anything
    // here that is not a disk file (DOS has no pipes).  A disk file gives its
    // drive number in the low bits, 0 here for A:, and bit 6 clear: written
    // to.
    if (error == 0) r.dx = kind == standin::disk_file ? 0x00 : 0x80;
    return outcome(r, error);
}

}  // namespace

namespace dos {

namespace {
bool serve(int21_registers& r);
}

// A signal stands for a Ctrl-C or a Ctrl-Break.  DOS looks for one only as
// a call of interrupt 21h begins, never in the middle of one: a write is
// done whole or not begun.  With BREAK ON it looks at every call, with BREAK
// OFF only at the console's.  Here a signal is held from the start of a
// call; with BREAK ON it takes effect at the call's end, before the next
// one, with BREAK OFF not before a console call begins or a call turns BREAK
// on again.
namespace {
bool signals_held = false;
}

bool int21(int21_registers& r) {
    if (signals_held && console_call(r)) {
        standin::release_signals();
        signals_held = false;
    }
    if (!signals_held) standin::hold_signals();
    signals_held = true;
    const bool failed = serve(r);
    if (break_on) {
        standin::release_signals();
        signals_held = false;
    }
    return failed;
}

namespace {

bool serve(int21_registers& r) {
    const uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    char name[4];
    name_of(function, name);
    // Neither the exit nor getting or setting BREAK can fail; the trace
    // shows BREAK as 33h leaves it.
    const char* note = nullptr;
    if (function == 0x33) {
        const bool on = (r.ax & 0xFF) == 1 ? (r.dx & 0xFF) != 0 : break_on;
        note = on ? "break:on" : "break:off";
    }
    // The drive map's drive, by its letter ("drive:B"), or "drive:0".
    char drive_note[] = "drive:?";
    if (r.ax == 0x440E) {
        const uint8_t drive = static_cast<uint8_t>(r.bx & 0xFF);
        drive_note[6] = drive == 0 ? '0' : drive <= 26 ? static_cast<char>('A' + drive - 1) : '?';
        note = drive_note;
    }
    const standin::fault f = standin::next_call(name, takes_handle(r.ax) ? r.bx : -1,
                                                function != 0x4C && function != 0x33, note);
    if (f.kind == standin::fault::error) return outcome(r, f.value);

    switch (function) {
    case 0x33:
        return break_checking(r);
    case 0x3D:
        return open_file(r);
    case 0x3E:
        return outcome(r, standin::close_handle(r.bx));
    case 0x3F:
        return transfer(r, f, false);
    case 0x40:
        return transfer(r, f, true);
    case 0x42:
        return move_pointer(r);
    case 0x44:
        return device_information(r);
    case 0x4C:
        standin::end_process(r.ax & 0xFF);
    case 0x5C:
        return record_locking(r);
    case 0x68:
        return outcome(r, standin::flush_data(r.bx));
    default:
        return outcome(r, invalid_function);
    }
}

}  // namespace

}  // namespace dos
