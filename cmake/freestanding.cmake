# What the three freestanding programs (ZOREK16.COM, ZOREK.EXE and
# zorek.exe) ask of the compiler alike, included by their toolchain files,
# which add what is each system's own:
#
#   ZOREK_FREESTANDING_OPTIONS  no C or C++ runtime: no exceptions, RTTI,
#                               thread-safe statics, unwind tables or stack
#                               protector; each function in a section of its
#                               own, so that the link drops what nothing calls
#   ZOREK_FLAT_OPTIONS          for the images that the machine's own GNU C++
#                               makes and ld links as a static ELF program
#                               (the DOS and OS/2 ones): no position-
#                               independent code, no start files or
#                               libraries, no control-flow protection, data in
#                               sections of their own too
#   ZOREK_FLAT_LINK_OPTIONS     their link, by the compiler driver (so that a
#                               link-time optimisation can run) with ld.bfd
set(ZOREK_FREESTANDING_OPTIONS
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -ffunction-sections)
set(ZOREK_FLAT_OPTIONS
  -fno-pic -fno-pie -nostdlib ${ZOREK_FREESTANDING_OPTIONS} -fcf-protection=none -fdata-sections)
set(ZOREK_FLAT_LINK_OPTIONS -nostartfiles -static -no-pie -fuse-ld=bfd)
