/*
 * Interprets tag record bytes already in memory and touches no file. The area list's length is
 * measured once, then handed to the count and the append, which do not look for the NUL again. The
 * append changes only the record in memory; its caller writes it back.
 */
#include "tag_record.h"

#include "string_routines.h"

namespace zorek {

sword record_length(const byte first_two[2]) {
    word stored = le16(first_two);
    // A small positive value such as 100 passes through; zorek_run refuses it.
    if (stored == 0 || stored >= 0x8000) return static_cast<sword>(tag_record_size);
    return static_cast<sword>(stored);
}

int area_list_length(const _tagdata& record) {
    const void* nul = memchr(record.areas, 0, area_list_size);
    if (nul == NULL) return area_list_size;
    return static_cast<int>(static_cast<const char*>(nul) - record.areas);
}

namespace {

// The first occurrence of the entry at or after from and wholly before
// list_end, or a null pointer.
const char* find_entry(const char* from, const char* list_end, const char* entry, int length) {
    while (list_end - from >= length) {
        // Only starts that leave room for the whole entry: 10 bytes left and an entry of 5 give 6.
        const void* mark =
            memchr(from, entry[0], static_cast<size_t>(list_end - from - length + 1));
        if (mark == NULL) return NULL;
        const char* at = static_cast<const char*>(mark);
        if (memcmp(at, entry, static_cast<size_t>(length)) == 0) return at;
        from = at + 1;
    }
    return NULL;
}

}  // namespace

int count_entries(const _tagdata& record, int list_length, const char* entry, int length) {
    const char* const list_end = record.areas + list_length;
    int hits = 0;
    // Each search goes on behind the occurrence, whether or not it counted.
    for (const char* ch = find_entry(record.areas, list_end, entry, length); ch != NULL;
         ch = find_entry(ch + length, list_end, entry, length)) {
        const char* after = ch + length;
        // The end is tested first: behind a full 348-byte list, *after would lie outside the
        // field.
        if (after == list_end || *after == entry_mark) ++hits;
    }
    return hits;
}

bool append_entry(_tagdata& record, int list_length, const char* entry, int length) {
    if (!entry_fits(list_length, length)) return false;
    memcpy(record.areas + list_length, entry, static_cast<size_t>(length));
    // A list of 342 and an entry of 5 put the NUL at index 347, the last byte.
    record.areas[list_length + length] = 0;
    return true;
}

}  // namespace zorek
