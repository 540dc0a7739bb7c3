// os2_host: runs a 32-bit OS/2 program (LX) on Linux as OS/2's loader
// would, or refuses it.
//
//   os2_host PROGRAM.EXE [ARGUMENTS...]
//
// It refuses, with one line on standard error naming the rule and status
// 1, before anything of the program runs: an image that breaks a rule of
// lx/lx_rules.h (the rules lx_check enforces), and what OS/2 would not
// start:
//
//   page_type      a page this loader does not load (only data pages and
//                  zero-filled ones)
//   object_16_bit  an executable object without the big/default flag
//                  (2000h): 16-bit code, which OS/2 runs with a 16-bit
//                  selector and this host cannot run at all
//   fixup_type     a fixup it does not apply: only 32-bit offsets and
//                  32-bit self-relative offsets, to an object of the module
//                  or to an import by ordinal; and one to an object of the
//                  module that carries an additive, which no LX loader
//                  defines (the record holds its target offset)
//   import_module  an import module other than DOSCALLS: OS/2 would have to
//                  load it, and this system has no other
//   import_ordinal an ordinal DOSCALLS does not export (exports.cpp): OS/2
//                  stops the load, the program never starts
//   command_line   an environment and command line that do not fit their
//                  segment of 64 KiB
//
// Refusal lines are one line whatever the image holds: its bytes outside
// printable ASCII are shown as \xNN.
//
// Otherwise it maps each object at its base (the pages of the image, the
// rest zero), applies the fixups, gives each object the access OS/2 gives
// it on a 386 (every object readable; writable and executable as its
// flags say, so data stays not executable, where a 386 would execute it),
// lays out the environment and the command line in one 64 KiB
// segment as OS/2 does (the environment's NAME=value strings, each ended
// by a NUL, and one more NUL; the program's full name, NUL, the arguments
// as one string, NUL, NUL) and enters the program with the stack OS/2
// gives: a return address that ends the process with EAX, the module
// handle, 0, the environment, the command line.  The process ends through
// DosExit, with its status.  Handles 0 to 2 are this process's standard
// streams; nothing else is open when the program starts.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "arguments.h"
#include "exports.h"
#include "lx_rules.h"

extern char** environ;

namespace {

const uint32_t page = 4096;
const uint32_t segment_size = 65536;
// Any small number: a program passes it back to the system, if at all.
const uint32_t module_handle = 0x0c12;

const char* program_path = "";

[[noreturn]] void refuse(const std::string& rule, const std::string& what) {
    fprintf(stderr, "os2_host: %s refused, %s: %s\n", lx_rules::printable(program_path).c_str(),
            rule.c_str(), lx_rules::printable(what).c_str());
    exit(1);
}

std::string hex(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "0x%x", v);
    return s;
}

const char* source_name(uint32_t type) {
    switch (type) {
    case 0x0:
        return "byte";
    case 0x2:
        return "16-bit selector";
    case 0x3:
        return "16:16 pointer";
    case 0x5:
        return "16-bit offset";
    case 0x6:
        return "16:32 pointer";
    case 0x7:
        return "32-bit offset";
    case 0x8:
        return "32-bit self-relative offset";
    default:
        return "unknown";
    }
}

const char* target_name(uint32_t kind) {
    switch (kind) {
    case 0:
        return "an object of the module";
    case 1:
        return "an import by ordinal";
    case 2:
        return "an import by name";
    default:
        return "an entry of the module's entry table";
    }
}

const char* page_name(uint32_t kind) {
    switch (kind) {
    case 1:
        return "iterated data";
    case 2:
        return "an invalid page";
    case 4:
        return "a range of pages";
    default:
        return "unknown";
    }
}

bool is_doscalls(const std::string& name) {
    if (name.size() != 8) return false;
    for (size_t i = 0; i < 8; ++i)
        if ((name[i] & ~0x20) != "DOSCALLS"[i]) return false;
    return true;
}

// Everything OS/2 would not load, beyond the rules of the format.
void check_loadable(const lx_rules::module& m) {
    for (size_t i = 0; i < m.pages.size(); ++i)
        if (m.pages[i].kind != 0 && m.pages[i].kind != 3)
            refuse("page_type", "page " + std::to_string(i + 1) + " holds " +
                                    page_name(m.pages[i].kind) + ", which it does not load");
    for (size_t i = 0; i < m.objects.size(); ++i)
        if ((m.objects[i].flags & 0x0004) && !(m.objects[i].flags & 0x2000))
            refuse("object_16_bit", "object " + std::to_string(i + 1) +
                                        " is executable without the big/default flag (2000h): "
                                        "16-bit code, which it does not run");
    for (const std::string& name : m.import_modules)
        if (!is_doscalls(name))
            refuse("import_module",
                   "imports from " + name + ", a module this system does not have");
    for (const lx_rules::fixup_record& f : m.fixups) {
        const uint32_t type = f.source & 0x0F, kind = f.target & 0x03;
        const std::string where = "page " + std::to_string(f.page) + ": ";
        if ((type != 0x7 && type != 0x8) || (f.source & 0x10))
            refuse("fixup_type", where + "a fixup of a " + source_name(type) +
                                     ((f.source & 0x10) ? " alias" : "") +
                                     ", which it does not apply");
        if (kind != 0 && kind != 1)
            refuse("fixup_type",
                   where + "a fixup to " + target_name(kind) + ", which it does not apply");
        if (kind == 0 && (f.target & 0x04))
            refuse("fixup_type", where + "a fixup to " + target_name(kind) +
                                     " with an additive, which no LX loader defines");
        if (kind == 1 && os2_host::export_address(f.value) == 0)
            refuse("import_ordinal", "imports " + m.import_modules[f.number - 1] + "." +
                                         std::to_string(f.value) +
                                         ", which DOSCALLS does not export");
    }
}

uint32_t page_span(uint32_t size) { return (size + page - 1) / page * page; }

void* address(uint32_t a) { return reinterpret_cast<void*>(static_cast<uintptr_t>(a)); }

[[noreturn]] void cannot(const std::string& what) {
    fprintf(stderr, "os2_host: %s: %s: %s\n", lx_rules::printable(program_path).c_str(),
            what.c_str(), strerror(errno));
    exit(1);
}

// Each object at its base, its pages from the image, the rest zero.
void map_objects(const lx_rules::module& m, const std::vector<uint8_t>& file) {
    for (size_t i = 0; i < m.objects.size(); ++i) {
        const lx_rules::object_entry& o = m.objects[i];
        const uint32_t span = page_span(o.size);
        if (span == 0) continue;
        void* at = mmap(address(o.base), span, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (at != address(o.base))
            cannot("cannot map object " + std::to_string(i + 1) + " at " + hex(o.base) +
                   " (vm.mmap_min_addr must be 65536 or less)");
        for (uint32_t p = 0; p < o.pages; ++p) {
            const lx_rules::page_entry& e = m.pages[o.first_page - 1 + p];
            if (e.kind == 0)
                memcpy(address(o.base + p * page), file.data() + e.file_offset, e.size);
        }
    }
}

// The address of the field at offset on the fixup's page.
uint32_t field_address(const lx_rules::module& m, uint32_t page_number, int32_t offset) {
    for (const lx_rules::object_entry& o : m.objects)
        if (o.pages != 0 && page_number >= o.first_page && page_number < o.first_page + o.pages)
            return o.base + (page_number - o.first_page) * page + static_cast<uint32_t>(offset);
    return 0;
}

// Writes the field, of which only the part on its page is this record's:
// a field that crosses a page boundary has a record on each page.
void put32(uint32_t field, uint32_t value, uint32_t page_start) {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = field + i;
        if (at >= page_start && at < page_start + page)
            *static_cast<uint8_t*>(address(at)) = static_cast<uint8_t>(value >> (8 * i));
    }
}

void apply_fixups(const lx_rules::module& m) {
    for (const lx_rules::fixup_record& f : m.fixups) {
        const uint32_t target = (f.target & 0x03) == 0 ? m.objects[f.number - 1].base + f.value
                                                       : os2_host::export_address(f.value) +
                                                             static_cast<uint32_t>(f.additive);
        const uint32_t page_start = field_address(m, f.page, 0);
        if (page_start == 0) continue;  // a page of no object's: nothing there to change
        for (int32_t offset : f.offsets) {
            const uint32_t field = page_start + static_cast<uint32_t>(offset);
            const uint32_t value = (f.source & 0x0F) == 0x7 ? target : target - (field + 4);
            put32(field, value, page_start);
        }
    }
}

// On a 386 every page OS/2 maps reads, whatever the object's flags say:
// paging has no execute bit, and the flat code and data selectors cover
// the same memory.  Execution is kept to the objects flagged for it, so
// that code running in its data is stopped here, where OS/2 would run it.
void protect_objects(const lx_rules::module& m) {
    for (size_t i = 0; i < m.objects.size(); ++i) {
        const lx_rules::object_entry& o = m.objects[i];
        const int access = PROT_READ | ((o.flags & 0x0002) ? PROT_WRITE : 0) |
                           ((o.flags & 0x0004) ? PROT_EXEC : 0);
        if (page_span(o.size) != 0 && mprotect(address(o.base), page_span(o.size), access) != 0)
            cannot("cannot protect object " + std::to_string(i + 1));
    }
}

// The program's full name as OS/2 writes it: drive C: is this machine's
// root, and a backslash separates the folders.
std::string os2_name(const char* path) {
    char full[PATH_MAX];
    std::string name = realpath(path, full) ? full : path;
    for (char& c : name)
        if (c == '/') c = '\\';
    return "C:" + name;
}

struct segment {
    uint32_t environment, command_line;
};

// The environment and the command line in one segment of 64 KiB, on a
// 64 KiB boundary, as OS/2 lays them out.
segment lay_out(const std::string& name, const std::string& arguments) {
    std::string bytes;
    for (char** e = environ; *e != nullptr; ++e) bytes.append(*e).push_back('\0');
    bytes.push_back('\0');
    const size_t command_line = bytes.size();
    bytes.append(name).push_back('\0');
    bytes.append(arguments).push_back('\0');
    bytes.push_back('\0');
    if (bytes.size() > segment_size)
        refuse("command_line", "the command line and the environment need " +
                                   std::to_string(bytes.size()) + " bytes, more than the " +
                                   std::to_string(segment_size) + " of their segment");
    void* room =
        mmap(nullptr, 2 * segment_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) cannot("cannot map the environment's segment");
    const uint32_t start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(room));
    const uint32_t base = (start + segment_size - 1) / segment_size * segment_size;
    if (base > start) munmap(room, base - start);
    munmap(address(base + segment_size), start + segment_size - base);
    memcpy(address(base), bytes.data(), bytes.size());
    return {base, base + static_cast<uint32_t>(command_line)};
}

bool read_image(const char* path, std::vector<uint8_t>& out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    close(fd);
    return n == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: os2_host PROGRAM.EXE [ARGUMENTS...]\n");
        return 2;
    }
    program_path = argv[1];
    std::vector<uint8_t> file;
    if (!read_image(program_path, file)) cannot("cannot read it");
    lx_rules::module m;
    const lx_rules::broken b = lx_rules::check(file, m);
    if (!b.rule.empty()) refuse(b.rule, b.what);
    check_loadable(m);
    const segment s =
        lay_out(os2_name(program_path),
                os2_host::argument_text(std::vector<std::string>(argv + 2, argv + argc)));

    map_objects(m, file);
    apply_fixups(m);
    protect_objects(m);
    std::vector<uint8_t>().swap(file);

    // OS/2 ends no program for writing to a broken pipe or past a size
    // limit: those writes fail (DosWrite), the program goes on.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);

    // The entry frame, below ESP in the stack object (lx_rules leaves it
    // room there).
    const lx_rules::object_entry& stack = m.objects[m.esp_object - 1];
    static_assert(lx_rules::entry_frame_bytes == 5 * sizeof(uint32_t), "five words");
    uint32_t* sp =
        static_cast<uint32_t*>(address(stack.base + m.esp - lx_rules::entry_frame_bytes));
    sp[0] = os2_host::entry_return_address();
    sp[1] = module_handle;
    sp[2] = 0;
    sp[3] = s.environment;
    sp[4] = s.command_line;
    os2_host::enter(m.objects[m.eip_object - 1].base + m.eip,
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sp)));
}
