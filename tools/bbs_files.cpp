/*
 * Builds the contents of each file as a string of fixed-offset records, with unset bytes left
 * zero. tag_file joins the blocks made by tag_record, three_users feeds it the usual names, and
 * bbs pairs the resulting tags with a single user record.
 */
#include "bbs_files.h"

#include <algorithm>

namespace bbs_files {
namespace {

void put_le16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

std::string E(const std::string& name) { return "\x01" + name; }

std::string user_record(const std::string& name, uint16_t lastread_ptr) {
    std::string r(240, '\0');
    // The count removed equals the count put in, so the record stays 240 bytes; a name of 36 or
    // more fills its field without a NUL.
    r.replace(0, std::min<size_t>(name.size(), 36), name.substr(0, 36));  // name at 0
    r.replace(36, 7, "Halifax");                                          // city at 36
    put_le16(r, 108, lastread_ptr);                                       // lastread_ptr at 108
    r.replace(112, 8, "password");                                        // pwd at 112
    r[161] = 'x';                                                         // struct_len byte at 161
    return r;
}

std::string tag_record(const std::string& name, const std::string& areas, uint16_t struct_len,
                       size_t spacing) {
    std::string r(std::max<size_t>(spacing, 386), '\0');
    put_le16(r, 0, struct_len);                                                // struct_len at 0
    r.replace(2, std::min<size_t>(name.size(), 36), name.substr(0, 36));       // name at 2
    r.replace(38, std::min<size_t>(areas.size(), 348), areas.substr(0, 348));  // areas at 38
    return r;
}

std::string tag_file(const std::vector<std::pair<std::string, std::string>>& users,
                     uint16_t struct_len) {
    // A struct_len of 0 or from 0x8000 up is still stored, but the records lie 386 apart. 400
    // gives 400; 100 is raised to 386 in tag_record.
    size_t spacing = struct_len == 0 || struct_len >= 0x8000 ? 386 : struct_len;
    std::string f;
    for (const auto& u : users) f += tag_record(u.first, u.second, struct_len, spacing);
    return f;
}

std::string three_users(const std::string& caller_areas, uint16_t struct_len,
                        const std::string& record_name) {
    return tag_file(
        {{"Kim Archer", E("LOCAL")}, {record_name, caller_areas}, {"Pat Chen", E("SYSOP")}},
        struct_len);
}

files bbs(const std::string& tags, uint16_t lastread, const std::string& name) {
    return {{"LASTUSER.BBS", user_record(name, lastread)}, {"MTAG.BBS", tags}};
}

std::string list_with_room(int room) {
    // Room 10 gives the mark and 336 Zs, 337 bytes, leaving 10 before byte 347 of the field. Room
    // must not exceed 346.
    return E(std::string(static_cast<size_t>(346 - room), 'Z'));
}

}  // namespace bbs_files
