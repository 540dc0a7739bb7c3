# The 32-bit OS/2 build: the machine's GNU C++ making freestanding 32-bit
# code, linked by ld as a static ELF program at 0x10000 with its
# relocations kept, which make_lx (tools/lx/) turns into the LX executable
# ZOREK.EXE.
#
# There is no OS/2 platform in CMake: the image is a freestanding one, and
# every option that makes it OS/2 code is the project's own.  The program's
# targets get these options (platform/os2/real applies them, after
# CMAKE_CXX_FLAGS and the build type's, so that neither can undo them); the
# compiler checks run with the compiler as it is.  make_lx, a host program,
# comes from the host tree.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)

# OS/2 2.0 runs on a 386: nothing newer is asked of the processor.
set(ZOREK_OS2_COMPILE_OPTIONS
  -m32 -march=i386 -fno-pic -fno-pie -ffreestanding -nostdlib
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fcf-protection=none
  -ffunction-sections -fdata-sections -Os)

# The compiler driver links, so that a link-time optimisation can run, with
# the same options and without the start files and libraries it would add:
# there are none for this target.
set(ZOREK_OS2_LINK_OPTIONS
  ${ZOREK_OS2_COMPILE_OPTIONS} -nostartfiles -static -no-pie -fuse-ld=bfd)
