// Running the built programs as a user would: real files in a fresh
// directory, a real process, its streams captured byte for byte.
#ifndef ZOREK_TESTS_HARNESS_H
#define ZOREK_TESTS_HARNESS_H

#include <stdint.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace harness {

// One build of the tool and the line end its console writes.
struct program {
    std::string name;
    std::string path;
    std::string newline;
};

// Every build registered with zorek_test_program().
const std::vector<program>& programs();

// Names a program for test names: "native", "os2", ...
std::string program_name(const program& p);

// Text with each '\n' written the way the program writes line ends.
std::string lines(const program& p, const std::string& text);

// A temporary directory, removed with everything in it.
class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const;
    std::optional<std::string> get(const std::string& name) const;
    std::vector<std::string> names() const;  // sorted

  private:
    std::string path_;
};

struct outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A started program; finish() waits for it (10 s at most, then kills it).
struct running {
    pid_t pid = -1;
    std::string out_path, err_path;
    bool own_files = true;  // the capture files are the harness's, removed by finish()
};

// How start() sets up the process beyond its program and arguments.
struct launch {
    std::vector<std::string> env;  // added to this process's environment
    // Where the streams go; empty: capture files of the harness's own.  The
    // same path for both puts them into one file, in the order written.
    std::string out_path, err_path;
    // A pipe: the process waits until it reads end of file on gate_read
    // before it becomes the program, so that a crowd can be let go at once.
    int gate_read = -1, gate_write = -1;
};

running start(const program& p, const std::string& dir, const std::vector<std::string>& args,
              const launch& how);
running start(const program& p, const std::string& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {});
outcome finish(const running& r);
outcome run(const program& p, const std::string& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {});

// File bytes, made at the documented offsets, never from the tool's structs.
std::string user_record(const std::string& name, uint16_t lastread_ptr);
// A tag record of 386 bytes, padded with zero bytes to spacing.
std::string tag_record(const std::string& name, const std::string& areas, uint16_t struct_len = 386,
                       size_t spacing = 386);
// The tag file of the given records, struct_len set on each.
std::string tag_file(const std::vector<std::pair<std::string, std::string>>& users,
                     uint16_t struct_len = 386);

// Another process (this test binary started again) that holds an exclusive
// lock on a range of a file until it is destroyed.
class lock_holder {
  public:
    lock_holder(const std::string& path, int64_t offset, int64_t length);
    ~lock_holder();
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;

  private:
    pid_t pid_ = -1;
    int to_child_ = -1;
};

}  // namespace harness

#endif
