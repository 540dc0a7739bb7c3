// locks16-standin: what the DOS stand-in's record locking (int 21h 5Ch),
// reads and writes answer, step by step, on one handle of a file: LOCKS.EXE
// (tests/os2/locks.cpp) for DOS.
//
//   locks16-standin PATH STEP...
//
// It opens PATH read-write, deny-none (3D42h), and takes each STEP in turn:
// lock:OFFSET:LENGTH (5C00h), unlock:OFFSET:LENGTH (5C01h),
// read:OFFSET:LENGTH and write:OFFSET:LENGTH (4200h to OFFSET, then 3Fh or
// 40h of up to 64 bytes), writing AX after a call that set the carry flag,
// else 0, on a line of its own (CR LF).  Numbers are decimal, 0 to
// FFFFFFFFh.  A failed open or a step it cannot read ends it with the
// error code (1 for a step) as its status, having said nothing more.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "dos/int21.h"

namespace {

[[noreturn]] void end(uint16_t status) {
    dos::int21_registers r = {
        static_cast<uint16_t>(0x4C00 | (status & 0xFF)), 0, 0, 0, 0, 0, nullptr};
    dos::int21(r);
    abort();
}

uint16_t call(dos::int21_registers& r) { return dos::int21(r) ? r.ax : 0; }

uint32_t number(const std::string& text) {
    char* rest = nullptr;
    const unsigned long long v = strtoull(text.c_str(), &rest, 10);
    if (text.empty() || *rest != 0 || v > 0xFFFFFFFFull || text[0] == '-') end(1);
    return static_cast<uint32_t>(v);
}

uint16_t step(uint16_t handle, const std::string& text) {
    const size_t first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) end(1);
    const std::string kind = text.substr(0, first);
    const uint32_t offset = number(text.substr(first + 1, second - first - 1));
    const uint32_t length = number(text.substr(second + 1));
    const uint16_t high = static_cast<uint16_t>(offset >> 16), low = static_cast<uint16_t>(offset);
    if (kind == "lock" || kind == "unlock") {
        dos::int21_registers r = {static_cast<uint16_t>(kind == "lock" ? 0x5C00 : 0x5C01),
                                  handle,
                                  high,
                                  low,
                                  static_cast<uint16_t>(length >> 16),
                                  static_cast<uint16_t>(length),
                                  nullptr};
        return call(r);
    }
    if (kind != "read" && kind != "write") end(1);
    dos::int21_registers seek = {0x4200, handle, high, low, 0, 0, nullptr};
    if (const uint16_t rc = call(seek)) return rc;
    static char bytes[64];
    dos::int21_registers r = {static_cast<uint16_t>(kind == "read" ? 0x3F00 : 0x4000),
                              handle,
                              static_cast<uint16_t>(length > 64 ? 64 : length),
                              0,
                              0,
                              0,
                              bytes};
    return call(r);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) end(1);
    dos::int21_registers open = {0x3D42, 0, 0, 0, 0, 0, argv[1]};
    if (const uint16_t rc = call(open)) end(rc);
    const uint16_t handle = open.ax;
    for (int i = 2; i < argc; ++i) {
        const std::string line = std::to_string(step(handle, argv[i])) + "\r\n";
        if (fwrite(line.data(), 1, line.size(), stdout) != line.size()) end(1);
    }
    fflush(stdout);
    end(0);
}
