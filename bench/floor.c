/* The floor: the I/O of one tagging run and nothing else, in plain C.
 *
 * It does what zorek's run does to the files and the console, in the same
 * order, with no switches, no checks and no messages of its own: open the
 * user file, read its 240 bytes, close it; open the tag file, read the
 * record length, lock the caller's record, seek, read it, append the area,
 * seek back, write it, flush it, unlock, close; and one write of the two
 * output lines.  What a run of zorek costs beyond this program is the
 * tool's overhead.  With a fourth argument, no-flush, it leaves out the
 * flush, so that the flush's own cost can be seen.
 *
 * usage: floor AREA USER_FILE TAG_FILE [no-flush]   (AREA as zorek shows it)
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "banner.h"

static const char banner[] = ZOREK_TEST_BANNER "\n";

static int set_lock(int fd, short type, long offset, long length) {
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &fl);
}

int main(int argc, char** argv) {
    unsigned char user[240];
    unsigned char first_two[2];
    char record[386];
    char out[128];
    const char* area;
    size_t area_length;
    int fd;
    long length, offset;
    size_t used;
    char* list_end;

    if (argc != 4 && !(argc == 5 && strcmp(argv[4], "no-flush") == 0)) return 2;
    area = argv[1];
    area_length = strlen(area);

    fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (read(fd, user, sizeof user) != (ssize_t)sizeof user) return 2;
    close(fd);

    fd = open(argv[3], O_RDWR | O_CLOEXEC);
    if (read(fd, first_two, 2) != 2) return 2;
    length = first_two[0] | first_two[1] << 8;
    offset = (long)(user[108] | user[109] << 8) * length;
    set_lock(fd, F_WRLCK, offset, sizeof record);
    lseek(fd, offset, SEEK_SET);
    if (read(fd, record, sizeof record) != (ssize_t)sizeof record) return 1;
    list_end = memchr(record + 38, 0, 348);
    if (list_end == NULL || list_end + area_length + 2 > record + sizeof record) return 1;
    list_end[0] = 1;
    memcpy(list_end + 1, area, area_length + 1);
    lseek(fd, offset, SEEK_SET);
    if (write(fd, record, sizeof record) != (ssize_t)sizeof record) return 1;
    if (argc == 4 && fdatasync(fd) != 0) return 1;
    set_lock(fd, F_UNLCK, offset, sizeof record);
    close(fd);

    used = sizeof banner - 1;
    memcpy(out, banner, used);
    if (area_length > sizeof out - used - 14) return 2;
    memcpy(out + used, area, area_length);
    used += area_length;
    memcpy(out + used, " now tagged.\n", 13);
    used += 13;
    if (write(1, out, used) != (ssize_t)used) return 1;
    return 0;
}
