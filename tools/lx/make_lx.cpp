// make_lx: writes the 32-bit OS/2 executable (LX) of a linked 32-bit ELF
// program (see elf_to_lx.h for what it takes and what it refuses).
//
//   make_lx [--name NAME] [--stack BYTES] [--zero-fixup-fields] PROGRAM.elf PROGRAM.EXE
//
// --zero-fixup-fields is for tests: it writes zeros where the fixups go, so
// that the image works only if the loader, going by the fixups alone, puts
// every address and every entry point in its place.
//
// On any refusal it says why, writes nothing and removes an older output,
// so that no stale image passes for the new one.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "elf_to_lx.h"
#include "lx_format.h"

namespace {

int usage() {
    fprintf(stderr,
            "usage: make_lx [--name NAME] [--stack BYTES] [--zero-fixup-fields] PROGRAM.elf "
            "PROGRAM.EXE\n");
    return 2;
}

bool read_file(const char* path, std::vector<uint8_t>& out) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path, "wb");
    if (f == NULL) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    lx::elf_options options;
    options.name = "";
    options.stack_size = 32768;
    bool zero_fixup_fields = false;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        const bool has_value = i + 1 < argc;
        if (strcmp(argv[i], "--zero-fixup-fields") == 0) {
            zero_fixup_fields = true;
        } else if (strcmp(argv[i], "--name") == 0 && has_value) {
            options.name = argv[++i];
        } else if (strcmp(argv[i], "--stack") == 0 && has_value) {
            char* end;
            unsigned long v = strtoul(argv[++i], &end, 0);
            if (*end != '\0' || v > 0x10000000) return usage();
            options.stack_size = static_cast<uint32_t>(v);
        } else {
            return usage();
        }
    }
    if (argc - i != 2) return usage();
    const char* in = argv[i];
    const char* out = argv[i + 1];
    if (options.name.empty()) {
        // The output's file name without its directory and extension.
        std::string base = out;
        size_t slash = base.find_last_of("/\\");
        if (slash != std::string::npos) base = base.substr(slash + 1);
        options.name = base.substr(0, base.find('.'));
    }

    remove(out);
    std::vector<uint8_t> elf;
    if (!read_file(in, elf)) {
        perror(in);
        return 1;
    }
    lx::module m;
    std::string why;
    if (!lx::module_from_elf(elf, options, m, why)) {
        fprintf(stderr, "make_lx: %s: %s; no LX file written\n", in, why.c_str());
        return 1;
    }
    if (zero_fixup_fields)
        for (const lx::fixup& f : m.fixups)
            for (uint32_t k = 0; k < 4; ++k) m.objects[f.object - 1].bytes[f.offset + k] = 0;
    if (!write_file(out, lx::write(m))) {
        perror(out);
        remove(out);
        return 1;
    }
    return 0;
}
