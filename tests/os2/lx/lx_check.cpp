// lx_check: whether 32-bit OS/2 executables (LX) keep the rules OS/2's
// loader and its own linkers keep (lx/lx_rules.h, which os2_host enforces
// too).
//
//   lx_check FILE...
//   lx_check --rules      (lists the rules' names)
//
// For each file it prints "FILE: passes" or "FILE: fails RULE: what", the
// first rule the file breaks, and ends with status 0 if every file passes,
// 1 if one fails, 2 if a file cannot be read.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "lx_rules.h"

namespace {

bool read_file(const char* path, std::vector<uint8_t>& out) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: lx_check FILE... | lx_check --rules\n");
        return 2;
    }
    if (argc == 2 && strcmp(argv[1], "--rules") == 0) {
        for (unsigned i = 0; i < lx_rules::rule_count; ++i) printf("%s\n", lx_rules::rules[i]);
        return 0;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<uint8_t> bytes;
        if (!read_file(argv[i], bytes)) {
            perror(argv[i]);
            return 2;
        }
        lx_rules::module m;
        const lx_rules::broken b = lx_rules::check(bytes, m);
        if (b.rule.empty()) {
            printf("%s: passes\n", argv[i]);
        } else {
            printf("%s: fails %s: %s\n", argv[i], b.rule.c_str(), b.what.c_str());
            status = 1;
        }
    }
    return status;
}
