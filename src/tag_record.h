// The tag file: a headerless run of fixed-size records, one per user, the
// spacing set by the first two bytes of the file.  Each record starts with a
// 386-byte _tagdata; the caller's is found by index, never by searching.
//
// The area list is a NUL-terminated text of area entries, each the entry
// mark 0x01 followed by an area name, with nothing between them.
#ifndef ZOREK_TAG_RECORD_H
#define ZOREK_TAG_RECORD_H

#include <stddef.h>

#include "types.h"

namespace zorek {

#pragma pack(push, 1)

struct _tagdata {
    word struct_len;
    char name[36];
    char areas[348];
};

#pragma pack(pop)

static_assert(offsetof(_tagdata, struct_len) == 0, "struct_len");
static_assert(offsetof(_tagdata, name) == 2, "name");
static_assert(offsetof(_tagdata, areas) == 38, "areas");
static_assert(sizeof(_tagdata) == 386, "the tag record is 386 bytes");

const int tag_record_size = static_cast<int>(sizeof(_tagdata));
const int area_list_size = static_cast<int>(sizeof(_tagdata().areas));
const char entry_mark = 0x01;

// The record length in use, from the file's first two bytes taken as a
// signed 16-bit number: 0 or less means 386.  Always 1 to 32767.
sword record_length(const byte first_two[2]);

// Where record lastread_ptr begins.  65535 * 32767 stays below 2^31.
inline int32_t record_offset(word lastread_ptr, sword tagdata_len) {
    return static_cast<int32_t>(lastread_ptr) * tagdata_len;
}

// Length of the list without its NUL; area_list_size when the field holds
// no NUL at all, in which case nothing fits behind it.
int area_list_length(const _tagdata& record);

// How many whole entries of the list (list_length bytes) equal the entry
// (length bytes: the mark and the name): an occurrence counts when the byte
// behind it is another entry mark or the list's end, so MAINX is not MAIN.
// Bytes are compared exactly.
int count_entries(const _tagdata& record, int list_length, const char* entry, int length);

// Whether the list, the entry and a NUL fit in the field together.
inline bool entry_fits(int list_length, int length) {
    return list_length + length <= area_list_size - 1;
}

// Puts the entry and its NUL where the list's NUL stands, if they fit;
// false, changing nothing, if not.
bool append_entry(_tagdata& record, int list_length, const char* entry, int length);

}  // namespace zorek

#endif
