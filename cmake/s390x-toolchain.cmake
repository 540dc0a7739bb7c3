# zorek for IBM Z Linux (s390x), a big-endian machine: built to check that
# no byte of the records depends on the host's byte order, and run here
# under qemu-s390x.  Tests only, no package.  clang with GNU ld, since lld
# does not link for s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZOREK_TRIPLE s390x-linux-gnu)
set(ZOREK_QEMU qemu-s390x-static)
set(ZOREK_LINKER bfd)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
