// Whether the 2ine loader can run ZOREK.EXE here, and if not, why not.
#ifndef ZOREK_TESTS_OS2_LOADER_H
#define ZOREK_TESTS_OS2_LOADER_H

#include <stdio.h>

#include <string>

namespace os2 {

// Empty when the loader can run programs; else the reason, for "skipped".
inline std::string loader_missing() {
    if (!std::string(OS2_LOADER_MISSING).empty()) return OS2_LOADER_MISSING;
    // The loader maps a program's objects at their addresses, from 0x10000.
    FILE* f = fopen("/proc/sys/vm/mmap_min_addr", "r");
    unsigned long min_addr = 0;
    if (f != NULL) {
        if (fscanf(f, "%lu", &min_addr) != 1) min_addr = 0;
        fclose(f);
    }
    if (min_addr > 65536)
        return "skipped: vm.mmap_min_addr is " + std::to_string(min_addr) +
               ", above 65536, so no OS/2 program can be mapped at 0x10000 (as root: sysctl -w "
               "vm.mmap_min_addr=65536)";
    return "";
}

inline bool loader_ready() { return loader_missing().empty(); }

}  // namespace os2

#endif
