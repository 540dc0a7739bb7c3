// Writes a small BBS directory: a LASTUSER.BBS for the caller Lee Baker and
// a MTAG.BBS of three users, Lee Baker's record the second, his areas those
// given (NETMAIL and FILES if none are).  Any files of those names already
// there are replaced, so the demo starts afresh.
//   make_sample DIRECTORY [AREA...]
#include <stdio.h>

#include <string>

#include "bbs_files.h"

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == NULL) {
        perror(path.c_str());
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: make_sample DIRECTORY [AREA...]\n");
        return 2;
    }
    std::string areas;
    for (int i = 2; i < argc; ++i) areas += bbs_files::E(argv[i]);
    if (argc == 2) areas = bbs_files::E("NETMAIL") + bbs_files::E("FILES");
    for (const auto& f : bbs_files::bbs(bbs_files::three_users(areas)))
        if (!write_file(std::string(argv[1]) + "/" + f.first, f.second)) return 1;
    printf("Sample BBS in %s: caller %s, record 1 of MTAG.BBS\n", argv[1],
           bbs_files::caller.c_str());
    return 0;
}
