#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "dos/dos_batch.h"

namespace fs = std::filesystem;

namespace dos_batch {

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

harness::files files_of(const std::string& job_folder) {
    harness::files f;
    if (!fs::exists(job_folder)) return f;
    for (const auto& e : fs::recursive_directory_iterator(job_folder)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = e.path().lexically_relative(job_folder).generic_string();
        f[rel.rfind("W/", 0) == 0 ? rel.substr(2) : "../" + rel] = *read_file(e.path().string());
    }
    return f;
}

std::string three_digits(size_t k) {
    const char d[] = {static_cast<char>('0' + k / 100 % 10), static_cast<char>('0' + k / 10 % 10),
                      static_cast<char>('0' + k % 10), 0};
    return d;
}

std::vector<job> jobs_of(const harness::test_case& c) {
    // The environment, a prefix command and a size limit are a process's;
    // a lock to the end and beyond, or a shared one, is POSIX's, and only a
    // process of the program's own system holds one here.  A DOS host lacks
    // the traits of all of them, so no such case comes here.
    if (!c.how.env.empty() || !c.how.prefix.empty() || c.how.file_size_limit >= 0 ||
        (c.lock &&
         (c.lock->length <= 0 || c.lock->shared || c.lock->by != harness::holder::another_process)))
        throw std::logic_error(c.title + ": a DOS host cannot set this case up");
    job j;
    if (!c.dos.program.empty()) j.program = c.dos.program;
    if (c.dos.tail) {
        j.tail = *c.dos.tail;
    } else {
        for (const std::string& a : c.args) j.tail += " " + a;
    }
    j.cmdline = c.dos.cmdline;
    j.files = c.before;
    j.merged = c.merged;
    j.break_before = c.dos.break_before;
    j.dots = c.dos.dots;
    j.write_protected = c.dos.write_protected;
    j.typed = c.dos.typed;
    j.calls = c.dos.calls;
    if (c.lock) {
        j.lock = job::range{c.lock->file, static_cast<uint32_t>(c.lock->offset),
                            static_cast<uint32_t>(c.lock->length)};
        // With SHARE, a read inside another's locked range is a critical
        // error, after which the FreeDOS SHARE breaks for the rest of the
        // boot: the run reads the user record and the tag file's first two
        // bytes before it locks anything of its own.
        const bool user_file = c.lock->file == "LASTUSER.BBS";
        j.own_boot = user_file || c.lock->offset < 2;
    }
    // A write-protected disk answers a write with a critical error.  A path
    // on the phantom drive, were it opened, would hang the host at the
    // diskette prompt.
    if (c.dos.write_protected || (harness::needs_of(c) & harness::one_floppy)) j.own_boot = true;
    std::vector<job> jobs = {j};
    if (c.again) {
        j.in_previous_folder = true;
        j.files.clear();
        jobs.push_back(j);
    }
    return jobs;
}

namespace {

// One line of ERRTO's notes: "AX BX CX DX SI DI DS CS:IP -> AX CX DX FLAGS"
// in hex words, or "... -> none".
struct noted_call {
    uint16_t ax, bx, cx, dx, si, di;
    bool returned;
    uint16_t ax_out, dx_out, flags_out;
};

bool hex_word(const std::string& text, uint16_t& value) {
    if (text.size() != 4 || text.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return false;
    value = static_cast<uint16_t>(std::stoul(text, nullptr, 16));
    return true;
}

bool parse_call(const std::string& line, noted_call& n) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    uint16_t ds, cx_out;
    if (words.size() < 10 || words[8] != "->" || words[7].size() != 9 || words[7][4] != ':')
        return false;
    if (!hex_word(words[0], n.ax) || !hex_word(words[1], n.bx) || !hex_word(words[2], n.cx) ||
        !hex_word(words[3], n.dx) || !hex_word(words[4], n.si) || !hex_word(words[5], n.di) ||
        !hex_word(words[6], ds))
        return false;
    n.returned = words[9] != "none";
    if (!n.returned) return words.size() == 10;
    return words.size() == 13 && hex_word(words[9], n.ax_out) && hex_word(words[10], cx_out) &&
           hex_word(words[11], n.dx_out) && hex_word(words[12], n.flags_out);
}

// The calls that take a handle in BX (the IOCTL calls of a handle only).
bool takes_handle(uint16_t ax) {
    const unsigned function = ax >> 8, al = ax & 0xFF;
    switch (function) {
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42:
    case 0x45:
    case 0x46:
    case 0x57:
    case 0x5C:
    case 0x68:
    case 0x6A:
        return true;
    case 0x44:
        return al <= 3 || al == 6 || al == 7 || al == 0x0A || al == 0x0C || al == 0x10;
    default:
        return false;
    }
}

std::string hex(unsigned value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

uint32_t pair(uint16_t high, uint16_t low) { return static_cast<uint32_t>(high) << 16 | low; }

// A call on the handle, and its answer.
std::string shown(const noted_call& n) {
    const unsigned function = n.ax >> 8, al = n.ax & 0xFF;
    std::string call, answer = "ok";
    if (function == 0x3E) {
        call = "close";
    } else if (function == 0x3F || function == 0x40) {
        call = (function == 0x3F ? "read " : "write ") + std::to_string(n.cx);
        answer = std::to_string(n.ax_out);
    } else if (function == 0x42) {
        call = "seek " + std::to_string(pair(n.cx, n.dx));
        if (al == 1) call += " from here";
        if (al == 2) call += " from the end";
        if (al > 2) call += " from " + hex(al, 2) + "h";
        answer = std::to_string(pair(n.dx_out, n.ax_out));
    } else if (n.ax == 0x4400) {
        call = "device information";
        answer = n.dx_out & 0x80 ? "device" : "file";
    } else if (n.ax == 0x5C00 || n.ax == 0x5C01) {
        call = (al == 0 ? "lock " : "unlock ") + std::to_string(pair(n.cx, n.dx)) + " " +
               std::to_string(pair(n.si, n.di));
    } else if (function == 0x68) {
        call = "commit";
    } else {
        call = "call " + hex(n.ax, 4) + "h";
    }
    if (!n.returned) {
        answer = "none";
    } else if (n.flags_out & 1) {
        answer = "error " + std::to_string(n.ax_out);
    }
    return call + " -> " + answer + "\n";
}

}  // namespace

std::string calls_on_tag_file(const std::string& notes) {
    std::istringstream in(notes);
    std::string list;
    int handle = -1;  // none yet; -2 when it has been closed
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        noted_call n;
        if (!parse_call(line, n)) {
            list += line + "\n";
            continue;
        }
        if (handle == -1 && n.ax >> 8 == 0x3D && (n.ax & 7) == 2 && n.returned &&
            !(n.flags_out & 1)) {
            handle = n.ax_out;
            list += "open " + hex(n.ax & 0xFF, 2) + "h -> ok\n";
        } else if (handle >= 0 && takes_handle(n.ax) && n.bx == handle) {
            list += shown(n);
            if (n.ax >> 8 == 0x3E && n.returned && !(n.flags_out & 1)) handle = -2;
        }
    }
    return list;
}

harness::finished finished_of(const result& r) {
    harness::finished f;
    f.o.status = r.status;
    f.o.out = r.out;
    f.o.err = r.err;
    f.after = r.files;
    f.break_after = r.break_after;
    if (r.calls) f.after[harness::dos_calls_file] = calls_on_tag_file(*r.calls);
    return f;
}

std::string run_cases(host_batch run, const std::vector<const harness::test_case*>& cases,
                      std::vector<std::vector<harness::finished>>& runs) {
    std::vector<job> jobs;
    std::vector<size_t> first;  // each case's first job
    for (const harness::test_case* c : cases) {
        first.push_back(jobs.size());
        for (const job& j : jobs_of(*c)) jobs.push_back(j);
    }
    first.push_back(jobs.size());
    std::vector<result> results;
    const std::string problem = run(jobs, results);
    // A host that ran only some of the jobs (a boot that hung) hands back
    // the others' results; those it did not finish fail their cases alone.
    if (results.size() != jobs.size()) return problem.empty() ? "too few results" : problem;
    runs.assign(cases.size(), {});
    for (size_t k = 0; k < cases.size(); ++k)
        for (size_t n = first[k]; n < first[k + 1]; ++n) {
            runs[k].push_back(finished_of(results[n]));
            if (results[n].status < 0)
                runs[k].back().problem = problem.empty() ? "no status" : problem;
        }
    return "";
}

}  // namespace dos_batch
