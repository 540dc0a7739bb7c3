// The bytes of the BBS files, made at their documented offsets and never from
// the tool's own structs: the sample directory, the fuzzer's seeds and the
// tests all build their files here.
#ifndef ZOREK_TOOLS_BBS_FILES_H
#define ZOREK_TOOLS_BBS_FILES_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bbs_files {

inline const std::string caller = "Lee Baker";  // the caller of the usual files

// An area entry: the entry mark and the name.
std::string E(const std::string& name);

// A user record of 240 bytes: the name, a city and a password, and the
// caller's record number in the tag file.
std::string user_record(const std::string& name, uint16_t lastread_ptr);
// A tag record of 386 bytes, padded with zero bytes to spacing.
std::string tag_record(const std::string& name, const std::string& areas, uint16_t struct_len = 386,
                       size_t spacing = 386);
// The tag file of the given records, struct_len set on each.
std::string tag_file(const std::vector<std::pair<std::string, std::string>>& users,
                     uint16_t struct_len = 386);

// The usual tag file: the caller (or record_name) is record 1 of three.
std::string three_users(const std::string& caller_areas, uint16_t struct_len = 386,
                        const std::string& record_name = caller);

// A BBS directory's files: the user file of name at lastread, and the tags.
using files = std::map<std::string, std::string>;
files bbs(const std::string& tags, uint16_t lastread = 1, const std::string& name = caller);

// A list of one long entry that leaves exactly room bytes for entries
// before the field's last byte, which only a NUL may take.
std::string list_with_room(int room);

}  // namespace bbs_files

#endif
