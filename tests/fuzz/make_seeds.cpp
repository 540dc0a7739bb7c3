// Writes the fuzzer's seed corpus into a directory: a few runs that reach
// each outcome of the tool, in the input layout of fuzz_input.h.
#include <stdio.h>
#include <string.h>

#include <string>

#include "bbs_files.h"
#include "fuzz_input.h"

namespace {

fuzz::run_input base(const char* area, const char* areas) {
    fuzz::run_input in;
    memset(&in, 0, sizeof in);
    in.name_from_record = true;
    in.lastread_ptr = 1;
    in.first_two[0] = 0x82;  // 386
    in.first_two[1] = 0x01;
    strcpy(in.area, area);
    const std::string record = bbs_files::tag_record(bbs_files::caller, areas);
    memcpy(in.record, record.data(), sizeof in.record);
    return in;
}

bool save(const char* dir, const char* name, const fuzz::run_input& in) {
    unsigned char bytes[11 + fuzz::most_area + fuzz::name_size + fuzz::record_size];
    size_t n = fuzz::encode(in, bytes);
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = fopen(path, "wb");
    if (f == NULL) {
        perror(path);
        return false;
    }
    bool ok = fwrite(bytes, 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds DIRECTORY\n");
        return 2;
    }
    const char* dir = argv[1];
    bool ok = true;

    ok &= save(dir, "empty-list", base("local", ""));
    ok &= save(dir, "appended", base("local", "\001NETMAIL\001FILES"));
    ok &= save(dir, "already", base("files", "\001NETMAIL\001FILES"));
    ok &= save(dir, "twice", base("main", "\001MAIN\001X\001MAIN"));
    ok &= save(dir, "prefix", base("main", "\001MAINX"));

    // Stale bytes behind the list's NUL, as a list that was once longer
    // leaves them: the appended entry must end in a NUL of its own.
    fuzz::run_input in = base("local", "\001NETMAIL");
    memcpy(in.record + fuzz::list_at + 9, "\001FILES\001SYSOP", 12);
    ok &= save(dir, "stale-tail", in);

    in = base("local", "\001NETMAIL");
    in.name_case_turned = true;
    ok &= save(dir, "name-case", in);

    in = base("local", "");
    in.name_from_record = false;
    memcpy(in.caller_name, "Kim Archer", 10);
    ok &= save(dir, "other-name", in);

    in = base("local", "");
    in.file_end = 100;  // the record cut short
    ok &= save(dir, "cut-short", in);

    in = base("local", "");
    in.file_end = 388;  // a one-byte tag file
    ok &= save(dir, "one-byte-file", in);

    in = base("local", "");
    in.short_user_file = true;
    in.user_file_length = 239;
    ok &= save(dir, "short-user-file", in);

    in = base("local", "");
    in.lastread_ptr = 65535;
    in.first_two[0] = in.record[0] = 0xFF;
    in.first_two[1] = in.record[1] = 0x7F;
    ok &= save(dir, "farthest", in);

    in = base("local", "");
    in.lastread_ptr = 0;
    in.first_two[0] = in.first_two[1] = 0xFF;  // negative: 386
    ok &= save(dir, "record-zero", in);

    in = base("local", "");
    in.first_two[0] = 0x90;  // 400
    in.first_two[1] = 0x01;
    ok &= save(dir, "length-400", in);

    in = base("local", "");
    in.first_two[0] = 0x00;  // 256: too close together
    ok &= save(dir, "length-256", in);

    char full[fuzz::list_size];
    memset(full, 'A', sizeof full - 1);
    full[0] = 0x01;
    full[sizeof full - 1] = 0;
    full[sizeof full - 8] = 0;  // room for 6 more bytes
    ok &= save(dir, "nearly-full", base("sysop", full));
    full[sizeof full - 8] = 'A';
    full[sizeof full - 6] = 0;  // 342 bytes: no room for 6
    ok &= save(dir, "full", base("sysop", full));

    // A failing operation, counted over open, read, close, open, read,
    // lock, seek, read, seek, write, flush, unlock, close: the lock (held),
    // the record's read cut short, the write cut short, the flush.
    in = base("local", "");
    in.fault_at = 6;
    ok &= save(dir, "lock-held", in);
    in.fault_at = 8;
    in.fault_how = 0x80 | 50;
    ok &= save(dir, "read-short", in);
    in.fault_at = 10;
    in.fault_how = 0x80 | 20;  // 60 bytes: past the new entry
    ok &= save(dir, "write-short", in);
    in.fault_at = 11;
    in.fault_how = 0;
    ok &= save(dir, "flush-fails", in);

    return ok ? 0 : 1;
}
