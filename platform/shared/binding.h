// What each binding supplies to the code that all bindings share
// (platform/shared/console.cpp).  Not for the tagging logic: it sees
// platform.h only.
#ifndef ZOREK_PLATFORM_SHARED_BINDING_H
#define ZOREK_PLATFORM_SHARED_BINDING_H

#include "platform.h"

namespace sys {

// Whether the system's console lines end in CR LF (OS/2, DOS, Windows)
// rather than LF (POSIX).  Each binding defines it.
extern const bool crlf_line_ends;

// One write request of raw bytes to console handle 1 or 2; the result is
// not examined.
void raw_console_write(stream s, const char* bytes, int length);

// Whether standard output is a character device.  Asked once, at the first
// write to standard output.
bool output_is_device();

// Writes out the standard-output block; the binding's exit_process() calls
// it before ending the process.
void console_flush();

// On the systems that hand out the lowest free handle and have a NUL device
// (DOS and OS/2), shared/lowest_handle.cpp opens the BBS files off the
// standard handles with two hooks that the binding supplies: one open
// request of the system's (no_file if it fails), and whether a handle is a
// disk file.
file_handle open_handle(const char* path, access_mode mode);
bool is_disk_file(file_handle fh);
file_handle open_off_standard_handles(const char* path, access_mode mode);

}  // namespace sys

#endif
