// The user file's record of the current caller, as the BBS writes it: 240
// bytes, little-endian, packed.  zorek reads two fields, name and
// lastread_ptr; the rest is declared so that the layout is whole.
#ifndef ZOREK_USER_RECORD_H
#define ZOREK_USER_RECORD_H

#include <stddef.h>

#include "types.h"

namespace zorek {

#pragma pack(push, 1)

// Date and time in the packed words of the DOS file system.
struct _stamp {
    // The day sits in the low bits and the year, counted from 1980, in the high ones: 1 January
    // 2025 is 45 << 9 | 1 << 5 | 1, or 0x5A21.
    struct {
        bit da : 5;
        bit mo : 4;
        bit yr : 7;
    } date;
    // Seconds are kept halved to fit 5 bits: 13:45:30 is 13 << 11 | 45 << 5 | 15, or 0x6DAF.
    struct {
        bit ss : 5;
        bit mm : 6;
        bit hh : 5;
    } time;
};

struct _dos_st {
    word date;
    word time;
};

// Three views of the same four bytes. On a little-endian host the date is the low half of ldate,
// so comparing two ldate values does not put them in order of time.
typedef union stamp_combo {
    dword ldate;
    struct _stamp msg_st;
    struct _dos_st dos_st;
} SCOMBO;

// zorek_run fills this with one read of 240 bytes, so the members must match the file byte for
// byte. Without the packing, xp_date would be the first to move, from 182 to 184.
struct _usr {
    // May fill all 36 bytes with no NUL; name_text copies it into 37 bytes and ends it there.
    byte name[36];
    byte city[36];
    byte alias[21];
    byte phone[15];
    // The index of the caller's record in the tag file, multiplied by that file's record length: 3
    // with a length of 386 gives offset 1158.
    word lastread_ptr;
    word timeremaining;
    byte pwd[16];
    word times;
    byte help;
    byte rsvd1[2];
    byte video;
    byte nulls;
    byte bits;
    word rsvd2;
    word bits2;
    sword priv;
    byte rsvd3[19];
    // One byte, where the tag record's struct_len is a word. The run does not consult it and reads
    // 240 bytes whatever it holds.
    byte struct_len;
    word time;
    word delflag;
    byte rsvd4[8];
    byte width;
    byte len;
    word credit;
    word debit;
    word xp_priv;
    SCOMBO xp_date;
    dword xp_mins;
    byte xp_flag;
    byte xp_rsvd;
    SCOMBO ludate;
    dword xkeys;
    byte lang;
    sbyte def_proto;
    dword up;
    dword down;
    dword downtoday;
    byte msg[10];
    byte files[10];
    byte compress;
    byte rsvd5;
    dword extra;
};

#pragma pack(pop)

// Each group's bits add up to 16 (5 + 4 + 7 and 5 + 6 + 5), so neither spills into another unit.
static_assert(sizeof(_stamp) == 4, "_stamp is two 16-bit groups");
static_assert(sizeof(_dos_st) == 4, "_dos_st is two words");
static_assert(sizeof(SCOMBO) == 4, "SCOMBO is 4 bytes");
static_assert(offsetof(_dos_st, time) == 2, "time follows date");

static_assert(offsetof(_usr, name) == 0, "name");
static_assert(offsetof(_usr, city) == 36, "city");
static_assert(offsetof(_usr, alias) == 72, "alias");
static_assert(offsetof(_usr, phone) == 93, "phone");
// The four texts before it take 36 + 36 + 21 + 15 = 108 bytes; a change to one of them would have
// the run pick another user's tag record.
static_assert(offsetof(_usr, lastread_ptr) == 108, "lastread_ptr");
static_assert(offsetof(_usr, timeremaining) == 110, "timeremaining");
static_assert(offsetof(_usr, pwd) == 112, "pwd");
static_assert(offsetof(_usr, times) == 128, "times");
static_assert(offsetof(_usr, help) == 130, "help");
static_assert(offsetof(_usr, rsvd1) == 131, "rsvd1");
static_assert(offsetof(_usr, video) == 133, "video");
static_assert(offsetof(_usr, nulls) == 134, "nulls");
static_assert(offsetof(_usr, bits) == 135, "bits");
static_assert(offsetof(_usr, rsvd2) == 136, "rsvd2");
static_assert(offsetof(_usr, bits2) == 138, "bits2");
static_assert(offsetof(_usr, priv) == 140, "priv");
static_assert(offsetof(_usr, rsvd3) == 142, "rsvd3");
static_assert(offsetof(_usr, struct_len) == 161, "struct_len");
static_assert(offsetof(_usr, time) == 162, "time");
static_assert(offsetof(_usr, delflag) == 164, "delflag");
static_assert(offsetof(_usr, rsvd4) == 166, "rsvd4");
static_assert(offsetof(_usr, width) == 174, "width");
static_assert(offsetof(_usr, len) == 175, "len");
static_assert(offsetof(_usr, credit) == 176, "credit");
static_assert(offsetof(_usr, debit) == 178, "debit");
static_assert(offsetof(_usr, xp_priv) == 180, "xp_priv");
static_assert(offsetof(_usr, xp_date) == 182, "xp_date");
static_assert(offsetof(_usr, xp_mins) == 186, "xp_mins");
static_assert(offsetof(_usr, xp_flag) == 190, "xp_flag");
static_assert(offsetof(_usr, xp_rsvd) == 191, "xp_rsvd");
static_assert(offsetof(_usr, ludate) == 192, "ludate");
static_assert(offsetof(_usr, xkeys) == 196, "xkeys");
static_assert(offsetof(_usr, lang) == 200, "lang");
static_assert(offsetof(_usr, def_proto) == 201, "def_proto");
static_assert(offsetof(_usr, up) == 202, "up");
static_assert(offsetof(_usr, down) == 206, "down");
static_assert(offsetof(_usr, downtoday) == 210, "downtoday");
static_assert(offsetof(_usr, msg) == 214, "msg");
static_assert(offsetof(_usr, files) == 224, "files");
static_assert(offsetof(_usr, compress) == 234, "compress");
static_assert(offsetof(_usr, rsvd5) == 235, "rsvd5");
static_assert(offsetof(_usr, extra) == 236, "extra");
// This size is also the count zorek_run asks for, and a shorter read stops the run.
static_assert(sizeof(_usr) == 240, "the user record is 240 bytes");

}  // namespace zorek

#endif
