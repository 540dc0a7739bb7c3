// Opening a BBS file on a system that hands out the lowest free handle and
// has a NUL device: DOS and OS/2.  The binding supplies the two hooks of
// shared/binding.h, open_handle() and is_disk_file().
//
// With a standard handle closed, the next file opened would take its place
// and the console's lines would be written into a BBS file.  So a file that
// lands on handle 0, 1 or 2 is closed again, the NUL device put in that
// place for good (the lowest free handle is that one), and the file opened
// once more.  A run with its standard handles open makes no extra call.  A
// device or a pipe opens by name like a file, and is refused.
#include "shared/binding.h"

namespace sys {

file_handle open_off_standard_handles(const char* path, access_mode mode) {
    file_handle fh;
    while ((fh = open_handle(path, mode)) != no_file && fh <= standard_error) {
        close_file(fh);
        if (open_handle("NUL", read_write) != fh) return no_file;
    }
    if (fh != no_file && !is_disk_file(fh)) {
        close_file(fh);
        return no_file;
    }
    return fh;
}

}  // namespace sys
