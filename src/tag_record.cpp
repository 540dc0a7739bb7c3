#include "tag_record.h"

#include "string_routines.h"

namespace zorek {

sword record_length(const byte first_two[2]) {
    word stored = le16(first_two);
    if (stored == 0 || stored >= 0x8000) return static_cast<sword>(tag_record_size);
    return static_cast<sword>(stored);
}

int area_list_length(const _tagdata& record) {
    const void* nul = memchr(record.areas, 0, area_list_size);
    if (nul == NULL) return area_list_size;
    return static_cast<int>(static_cast<const char*>(nul) - record.areas);
}

char* find_entry(char* from, char* list_end, const char* entry, int length) {
    while (list_end - from >= length) {
        void* mark = memchr(from, entry[0], static_cast<size_t>(list_end - from - length + 1));
        if (mark == NULL) return NULL;
        char* at = static_cast<char*>(mark);
        if (memcmp(at, entry, static_cast<size_t>(length)) == 0) return at;
        from = at + 1;
    }
    return NULL;
}

bool append_entry(_tagdata& record, int list_length, const char* entry, int length) {
    if (!entry_fits(list_length, length)) return false;
    memcpy(record.areas + list_length, entry, static_cast<size_t>(length));
    record.areas[list_length + length] = 0;
    return true;
}

}  // namespace zorek
