// Writes a small BBS directory: a LASTUSER.BBS for the caller Lee Baker and
// a MTAG.BBS of three users, Lee Baker's record the second.  Any files of
// those names already there are replaced, so the demo starts afresh.
#include <stdio.h>
#include <string.h>

namespace {

const int user_record = 240;
const int tag_record = 386;

bool write_file(const char* dir, const char* name, const unsigned char* bytes, size_t size) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = fopen(path, "wb");
    if (f == NULL) {
        perror(path);
        return false;
    }
    bool ok = fwrite(bytes, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

// A tag record: struct_len (2 bytes), name (36), area list (348).
void tag(unsigned char* record, const char* name, const char* areas) {
    memset(record, 0, tag_record);
    record[0] = tag_record & 0xFF;
    record[1] = tag_record >> 8;
    memcpy(record + 2, name, strlen(name));
    memcpy(record + 38, areas, strlen(areas));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample DIRECTORY\n");
        return 2;
    }
    unsigned char user[user_record] = {};
    memcpy(user, "Lee Baker", 9);     // name, offset 0
    memcpy(user + 36, "Halifax", 7);  // city, offset 36
    user[108] = 1;                    // lastread_ptr, offset 108: record 1
    memcpy(user + 112, "secret", 6);  // pwd, offset 112: never read

    unsigned char tags[3 * tag_record];
    tag(tags, "Kim Archer", "\001LOCAL\001SYSOP");
    tag(tags + tag_record, "Lee Baker", "\001NETMAIL\001FILES");
    tag(tags + 2 * tag_record, "Pat Chen", "");

    if (!write_file(argv[1], "LASTUSER.BBS", user, sizeof user)) return 1;
    if (!write_file(argv[1], "MTAG.BBS", tags, sizeof tags)) return 1;
    printf("Sample BBS in %s: caller Lee Baker, record 1 of MTAG.BBS\n", argv[1]);
    return 0;
}
