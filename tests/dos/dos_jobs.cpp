#include <filesystem>
#include <fstream>
#include <iterator>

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

std::vector<job> jobs_of(const harness::test_case& c) {
    // The environment, a prefix command and a size limit are a process's;
    // a lock to the end and beyond, or a shared one, is POSIX's, and only a
    // process of the program's own system holds one here.
    if (!c.how.env.empty() || !c.how.prefix.empty() || c.how.file_size_limit >= 0) return {};
    if (c.lock &&
        (c.lock->length <= 0 || c.lock->shared || c.lock->by != harness::holder::another_process))
        return {};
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

harness::finished finished_of(const result& r) {
    harness::finished f;
    f.o.status = r.status;
    f.o.out = r.out;
    f.o.err = r.err;
    f.after = r.files;
    f.break_after = r.break_after;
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
