// What the Windows binding offers its start-up beyond the platform header.
#ifndef ZOREK_PLATFORM_WIN32_WIN32_H
#define ZOREK_PLATFORM_WIN32_WIN32_H

namespace sys {

// Takes the standard output and error handles as the process got them and
// asks once what each is.  Called before anything else, before any file is
// opened: a handle that is no stream then is never written later, whatever
// a new handle's value.
void take_console_streams();

}  // namespace sys

#endif
