// How the fuzz target reads its input bytes as one run of zorek, shared by
// the target and by the program that writes the seed corpus.
//
//   offset  size  meaning
//   0       1     flags: bit 0 the caller's name is the record's name (bit 1:
//                 with the case of its letters turned); bits 2-3: 3 makes
//                 the user file short (its length is byte 9)
//   1       2     lastread_ptr, little-endian
//   3       2     the tag file's first two bytes (the record length)
//   5       2     how the tag file ends, little-endian: 0 at the end of the
//                 caller's record; n from 1 to 386, n bytes before it; above
//                 386, the file is (n - 387) % 3 bytes long
//   7       1     the file operation that fails, counted from 1; 0 for none
//   8       1     how it fails: bit 7 clear, outright; set, a read or write
//                 comes up short by delivering (bits 0-6) * 3 bytes at most
//                 (a failed lock says, by bit 0, held or unsupported)
//   9       1     the length of the user file when it is short
//   10      1     n, the length of the area name (at most 63)
//   11      n     the /m value, up to its first NUL
//   11+n    36    the caller's name in the user file
//   47+n    386   the caller's tag record (its first two bytes are the file's
//                 when lastread_ptr is 0)
// Bytes past the end of the input count as 0.
#ifndef ZOREK_TESTS_FUZZ_INPUT_H
#define ZOREK_TESTS_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace fuzz {

const int user_size = 240;
const int record_size = 386;
const int name_size = 36;
const int list_size = 348;
const int list_at = 38;
const int most_area = 63;

struct run_input {
    bool name_from_record;
    bool name_case_turned;
    bool short_user_file;
    uint16_t lastread_ptr;
    uint8_t first_two[2];
    uint16_t file_end;
    uint8_t fault_at;
    uint8_t fault_how;
    uint8_t user_file_length;
    char area[most_area + 1];  // NUL-terminated
    uint8_t caller_name[name_size];
    uint8_t record[record_size];
};

// Decodes data; never reads outside it.
inline run_input decode(const uint8_t* data, size_t size) {
    auto at = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    run_input in;
    memset(&in, 0, sizeof in);
    in.name_from_record = at(0) & 1;
    in.name_case_turned = at(0) & 2;
    in.short_user_file = ((at(0) >> 2) & 3) == 3;
    in.lastread_ptr = static_cast<uint16_t>(at(1) | at(2) << 8);
    in.first_two[0] = at(3);
    in.first_two[1] = at(4);
    in.file_end = static_cast<uint16_t>(at(5) | at(6) << 8);
    in.fault_at = at(7);
    in.fault_how = at(8);
    in.user_file_length = at(9);
    size_t n = at(10) % (most_area + 1);
    size_t k = 0;
    for (; k < n && at(11 + k) != 0; ++k) in.area[k] = static_cast<char>(at(11 + k));
    in.area[k] = 0;
    for (size_t i = 0; i < name_size; ++i) in.caller_name[i] = at(11 + n + i);
    for (size_t i = 0; i < record_size; ++i) in.record[i] = at(11 + n + name_size + i);
    return in;
}

// The bytes that decode() turns into in; out must hold 11 + 63 + 36 + 386.
inline size_t encode(const run_input& in, uint8_t* out) {
    size_t n = strlen(in.area);
    out[0] = static_cast<uint8_t>((in.name_from_record ? 1 : 0) | (in.name_case_turned ? 2 : 0) |
                                  (in.short_user_file ? 12 : 0));
    out[1] = static_cast<uint8_t>(in.lastread_ptr & 0xFF);
    out[2] = static_cast<uint8_t>(in.lastread_ptr >> 8);
    out[3] = in.first_two[0];
    out[4] = in.first_two[1];
    out[5] = static_cast<uint8_t>(in.file_end & 0xFF);
    out[6] = static_cast<uint8_t>(in.file_end >> 8);
    out[7] = in.fault_at;
    out[8] = in.fault_how;
    out[9] = in.user_file_length;
    out[10] = static_cast<uint8_t>(n);
    memcpy(out + 11, in.area, n);
    memcpy(out + 11 + n, in.caller_name, name_size);
    memcpy(out + 11 + n + name_size, in.record, record_size);
    return 11 + n + name_size + record_size;
}

}  // namespace fuzz

#endif
