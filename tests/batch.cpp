/*
 * Gathers the cases that one program can run, has its runner run them together, and serves the
 * results to the tests of single cases. batch_of collects the cases with a stamp of their bytes;
 * state_of takes the kept results if their stamp matches and otherwise calls run_now, which writes
 * them anew. encode and decode are two halves of one format and must change together. A batch's
 * state stays in memory per program, so the cases tested in one process share it.
 */
#include "batch.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace harness {
namespace {

// The map is built at its first use, because static registrations in other source files may run
// before this file's own statics exist.
std::map<std::string, batch_runner>& batch_runners() {
    static std::map<std::string, batch_runner> all;
    return all;
}

const batch_runner* runner_of(const program& p) {
    auto it = batch_runners().find(p.runner);
    return it == batch_runners().end() ? nullptr : &it->second;
}

// Length-prefixed fields, so that any bytes pass.
void put(std::string& out, const std::string& field) {
    // "abc" goes out as 3:abc, an empty field as 0: and the number 12 as 2:12, so a colon inside a
    // field is not taken for the end of a prefix.
    out += std::to_string(field.size()) + ":" + field;
}
void put(std::string& out, long n) { put(out, std::to_string(n)); }
void put(std::string& out, const files& f) {
    put(out, static_cast<long>(f.size()));
    for (const auto& file : f) {
        put(out, file.first);
        put(out, file.second);
    }
}

struct reader {
    // A reference, so the text must outlive the reader.
    const std::string& text;
    size_t at = 0;

    std::string field() {
        const size_t colon = text.find(':', at);
        if (colon == std::string::npos) throw std::runtime_error("a batch file cut short");
        const size_t length = std::stoul(text.substr(at, colon - at));
        if (colon + 1 + length > text.size()) throw std::runtime_error("a batch file cut short");
        std::string f = text.substr(colon + 1, length);
        at = colon + 1 + length;
        return f;
    }
    long number() { return std::stol(field()); }
    files file_map() {
        files f;
        for (long n = number(); n > 0; --n) {
            // The name is read in a statement of its own: in f[field()] = field() the right side
            // runs first, and name and content would change places.
            std::string name = field();
            f[name] = field();
        }
        return f;
    }
};

// What a case asks of its host, as bytes: the stamp of a batch is these
// of all its cases, with the program's file.
std::string case_bytes(const std::string& key, const test_case& c) {
    // The expected results are left out: a changed expectation needs no new run, while a changed
    // argument or starting folder does.
    std::string b;
    put(b, key);
    put(b, static_cast<long>(c.args.size()));
    for (const std::string& a : c.args) put(b, a);
    put(b, c.before);
    put(b, c.dos.program);
    // The letter in front keeps a tail that is itself a hyphen (t-) apart from no tail (-).
    put(b, c.dos.tail ? "t" + *c.dos.tail : "-");
    put(b, c.dos.cmdline ? "c" + *c.dos.cmdline : "-");
    put(b, c.dos.break_before ? (*c.dos.break_before ? "on" : "off") : "-");
    put(b, std::string(c.dos.dots ? "d" : "") + (c.dos.write_protected ? "w" : "") +
               (c.dos.typed ? "t" : "") + (c.dos.calls ? "n" : "") + (c.merged ? "m" : "") +
               (c.again ? "a" : ""));
    if (c.lock) {
        put(b, c.lock->file);
        put(b, static_cast<long>(c.lock->offset));
        put(b, static_cast<long>(c.lock->length));
    }
    return b;
}

// keys[k] names cases[k]. The pointers lead into the tables' own vectors, which therefore have to
// outlive the batch.
struct batch {
    std::vector<std::string> keys;
    std::vector<const test_case*> cases;
    std::string stamp;
};

batch batch_of(const program& p) {
    batch b;
    for (const table& t : tables())
        for (const test_case& c : t.cases()) {
            if (!runs(p, c)) continue;
            b.keys.push_back(t.name + "/" + c.title);
            b.cases.push_back(&c);
            b.stamp += case_bytes(b.keys.back(), c);
        }
    struct stat st;
    const std::string file = p.command.back();
    // Size and modification time stand for the program's content, so a rebuilt program makes the
    // kept results stale.
    if (stat(file.c_str(), &st) == 0)
        b.stamp += file + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime) +
                   "." + std::to_string(st.st_mtim.tv_nsec);
    return b;
}

std::string results_path(const program& p) {
    return std::string(ZOREK_BATCH_DIR) + "/" + p.name + ".results";
}

std::string encode(const batch& b, const std::vector<std::vector<finished>>& runs) {
    std::string out;
    put(out, b.stamp);
    put(out, static_cast<long>(b.keys.size()));
    for (size_t k = 0; k < b.keys.size(); ++k) {
        put(out, b.keys[k]);
        put(out, static_cast<long>(runs[k].size()));
        for (const finished& f : runs[k]) {
            put(out, static_cast<long>(f.o.status));
            put(out, f.o.out);
            put(out, f.o.err);
            put(out, f.break_after);
            put(out, f.problem);
            put(out, f.after);
        }
    }
    return out;
}

// The results of the file, if it holds this batch's.
bool decode(const std::string& text, const batch& b,
            std::map<std::string, std::vector<finished>>& into) {
    reader r{text};
    // Empty text is tested first, as field() throws where it finds no colon. The stamp is compared
    // before anything is stored, so a mismatch leaves the map as it was.
    if (text.empty() || r.field() != b.stamp) return false;
    for (long n = r.number(); n > 0; --n) {
        std::string key = r.field();
        std::vector<finished>& runs = into[key];
        for (long k = r.number(); k > 0; --k) {
            finished f;
            f.o.status = static_cast<int>(r.number());
            f.o.out = r.field();
            f.o.err = r.field();
            f.break_after = r.field();
            f.problem = r.field();
            f.after = r.file_map();
            runs.push_back(f);
        }
    }
    return true;
}

// Runs the batch; "" or the reason it could not.
std::string run_now(const program& p, const batch& b,
                    std::map<std::string, std::vector<finished>>& into) {
    const batch_runner* runner = runner_of(p);
    if (runner == nullptr) return "no batch runner " + p.runner + " in this test binary";
    std::vector<std::vector<finished>> runs;
    const std::string problem = runner->run(p, b.cases, runs);
    if (!problem.empty()) return problem;
    // Checked before the loop below and encode, which both index the runs by the position of the
    // key.
    if (runs.size() != b.cases.size()) return "the batch runner gave back too few results";
    for (size_t k = 0; k < b.keys.size(); ++k) into[b.keys[k]] = runs[k];
    // Kept for the cases' tests; written whole and then renamed, so that a
    // reader sees the old file or the new one.
    std::filesystem::create_directories(ZOREK_BATCH_DIR);
    // The process number keeps two processes that run the same batch from writing into one part
    // file.
    const std::string path = results_path(p), part = path + "." + std::to_string(getpid());
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the rename.
    std::ofstream(part, std::ios::binary) << encode(b, runs);
    std::rename(part.c_str(), path.c_str());
    return "";
}

struct batch_state {
    bool done = false;
    std::string problem;
    std::map<std::string, std::vector<finished>> runs;
};

batch_state& state_of(const program& p) {
    static std::map<std::string, batch_state> all;
    batch_state& s = all[p.name];
    if (!s.done) {
        // Set before the attempt, so that a batch that failed is not started again for the next
        // case, which gets the kept problem instead.
        s.done = true;
        const batch b = batch_of(p);
        try {
            if (decode(slurp(results_path(p)), b, s.runs)) return s;
        } catch (const std::exception&) {
        }
        // A file cut short makes decode throw after it has stored some cases; those go before the
        // batch is run.
        s.runs.clear();
        s.problem = run_now(p, b, s.runs);
    }
    return s;
}

}  // namespace

void register_batch_runner(const std::string& runner, batch_runner r) {
    batch_runners()[runner] = r;
}

// On trouble the test is marked as failed and the result is empty, so a caller must look at the
// size before it takes the first run.
std::vector<finished> batch_runs(const program& p, const std::string& table, const test_case& c) {
    const batch_state& s = state_of(p);
    if (!s.problem.empty()) {
        ADD_FAILURE() << p.name << "'s batch: " << s.problem;
        return {};
    }
    // The key has to be put together exactly as batch_of does it.
    auto it = s.runs.find(table + "/" + c.title);
    if (it == s.runs.end()) {
        ADD_FAILURE() << "no " << table << "/" << c.title << " in " << p.name << "'s batch";
        return {};
    }
    return it->second;
}

int run_batch_main(const std::string& name) {
    const program& p = program_named(name);
    // Status 0 here, so that a program that is not available does not fail the fixture.
    if (!p.missing.empty()) {
        printf("skipped: %s\n", p.missing.c_str());
        return 0;
    }
    const batch b = batch_of(p);
    std::map<std::string, std::vector<finished>> runs;
    // The kept results are not consulted: this runs the batch even where the stamp would match.
    const std::string problem = run_now(p, b, runs);
    if (!problem.empty()) {
        fprintf(stderr, "%s's batch: %s\n", name.c_str(), problem.c_str());
        return 1;
    }
    printf("%s: %zu cases run in its batch\n", name.c_str(), b.cases.size());
    return 0;
}

}  // namespace harness
