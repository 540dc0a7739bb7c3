// The POSIX file work shared by the two host stand-ins, in the terms both
// systems use: every function returns 0 or one of the error codes below,
// which are the same numbers on DOS and OS/2.
//
// What the stand-ins must get right is what zorek relies on: an open never
// creates or truncates and shares as it is asked to, and a region lock keeps
// other processes out.  The locks are those of posix/record_lock.h,
// which belong to the handle, as on DOS and OS/2.  POSIX locks are
// advisory, while DOS and OS/2 refuse a read or write into a range another
// process has locked; so each read and write first asks whether another
// holds a lock on the bytes it would touch, and fails with a lock violation
// if so: an exclusive lock refuses both, a shared one (a POSIX program's
// read lock) writes only.
#ifndef ZOREK_PLATFORM_STANDIN_FILES_H
#define ZOREK_PLATFORM_STANDIN_FILES_H

#include <stdint.h>

#include "dos/int21.h"
#include "os2/doscalls.h"

namespace standin {

// The codes by OS/2's names, each the same number on DOS; a seek before the
// start of the file is an error OS/2 has a name for.
const uint32_t invalid_function = os2::ERROR_INVALID_FUNCTION;
const uint32_t file_not_found = os2::ERROR_FILE_NOT_FOUND;
const uint32_t path_not_found = os2::ERROR_PATH_NOT_FOUND;
const uint32_t too_many_open_files = os2::ERROR_TOO_MANY_OPEN_FILES;
const uint32_t access_denied = os2::ERROR_ACCESS_DENIED;
const uint32_t invalid_handle = os2::ERROR_INVALID_HANDLE;
const uint32_t sharing_violation = os2::ERROR_SHARING_VIOLATION;
const uint32_t lock_violation = os2::ERROR_LOCK_VIOLATION;
const uint32_t negative_seek = os2::ERROR_NEGATIVE_SEEK;
const uint32_t broken_pipe = os2::ERROR_BROKEN_PIPE;
// No room left to record a sharing mode or a lock: DOS SHARE's table full,
// 36 on both systems.
const uint32_t sharing_buffer_exceeded = 36;
static_assert(invalid_function == dos::error::invalid_function &&
                  file_not_found == dos::error::file_not_found &&
                  path_not_found == dos::error::path_not_found &&
                  too_many_open_files == dos::error::too_many_open_files &&
                  access_denied == dos::error::access_denied &&
                  invalid_handle == dos::error::invalid_handle &&
                  sharing_violation == dos::error::sharing_violation &&
                  lock_violation == dos::error::lock_violation,
              "DOS and OS/2 number these errors alike");

// Opens an existing file for the access asked (what_for: reading,
// writing or both), denying others what deny says (none of it, reading,
// writing or both); a directory is refused.  Sharing is kept between
// processes as DOS and OS/2 keep it: the open fails with
// sharing_violation when another open of the file denies the access asked,
// or has an access this one denies.
//
// POSIX has no sharing modes, so each open of a disk file marks its access
// and what it denies, and looks for others' marks, in a file of the
// stand-ins' own for that file (its device and inode), whose bytes it
// holds shared OFD locks on until the handle is closed.  That file is
// nobody else's, so no lock a program takes on the data file, of any range
// or kind, can stand for a mark or hide one.  An open whose marks cannot
// be recorded fails (sharing_buffer_exceeded, or too_many_open_files for
// want of descriptors).
//
// The files are in one folder for every process of the user, whoever
// started it: /tmp/zorek-sharing-<uid>, made (private to the user) by the
// first open, or the folder ZOREK_STANDIN_SHARING_DIR names
// (standin/faults.h).  The last handle of a file to close removes its
// file; a process killed with files open leaves theirs, empty and
// unlocked, which mean nothing, until a file with the same device and
// inode is opened and closed again.
enum access_bits { none = 0, reading = 1, writing = 2, reading_and_writing = 3 };
uint32_t open_shared(const char* path, access_bits what_for, access_bits deny, int& fd);

// open_shared() for reading, or reading and writing, denying nothing.
uint32_t open_existing(const char* path, bool for_writing, int& fd);

// One read or write at the file pointer.  With respect_locks, a range that
// another process has locked is refused with lock_violation.  A write that
// finds the disk full reports the count it managed, possibly 0; one into a
// pipe whose reader has gone fails with broken_pipe.
uint32_t read_at_pointer(int fd, void* buffer, uint32_t count, bool respect_locks,
                         uint32_t& actual);
uint32_t write_at_pointer(int fd, const void* buffer, uint32_t count, bool respect_locks,
                          uint32_t& actual);

// Writes the file's data out to its storage (fdatasync).  A file that
// cannot be synced has nothing to write out, and answers 0.
uint32_t flush_data(int fd);

// Moves the file pointer; whence 0, 1 or 2 (start, current, end).
uint32_t move_pointer(int fd, int64_t distance, int whence, uint32_t& position);

// Exclusive lock on [offset, offset + length), never waited for, and its
// release, as DOS SHARE and OS/2 keep them: a lock that overlaps any range
// already locked, the handle's own included, fails with lock_violation,
// and so does an unlock that names no range locked before exactly.  A
// length of 0 locks and unlocks nothing.  A file that cannot be locked at
// all answers invalid_function.  POSIX merges a descriptor's overlapping
// locks into one, so the stand-ins keep the ranges each handle holds
// themselves, in a table of this process.
uint32_t lock_range(int fd, int64_t offset, int64_t length);
uint32_t unlock_range(int fd, int64_t offset, int64_t length);

uint32_t close_handle(int fd);

enum handle_kind { disk_file, character_device, pipe_or_socket };
uint32_t kind_of(int fd, handle_kind& kind);

[[noreturn]] void end_process(uint32_t status);

// Blocks every signal that can be blocked (all but SIGKILL and SIGSTOP, the
// C library's own 32 and 33 too: posix/signal_mask.h), and puts back the mask
// that was before; a signal that came meanwhile is delivered then.  Pairs do
// not nest.
void hold_signals();
void release_signals();

// Whether the environment variable is set to something other than "" or "0".
bool switched_on(const char* variable);

}  // namespace standin

#endif
