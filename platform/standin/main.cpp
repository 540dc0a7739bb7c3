// The program entry of the programs built on a stand-in: the C runtime
// starts them and hands over the host's arguments as they are, the first
// being the program's path, as the OS/2 and DOS start-ups do.
#include "platform.h"
#include "zorek.h"

int main(int argc, char** argv) { sys::exit_process(zorek_run(argc, argv)); }
