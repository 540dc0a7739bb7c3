// The program entry of the programs built on a stand-in: the C runtime
// starts them and hands over the host's arguments as they are, the first
// being the program's path, as the OS/2 and DOS start-ups do.  Neither
// system ends a program for writing to a broken pipe or past a file-size
// limit; here, as in the native zorek, those writes just fail.
#include <signal.h>

#include "platform.h"
#include "zorek.h"

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    sys::exit_process(zorek_run(argc, argv));
}
