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

# Freestanding (cmake/freestanding.cmake), 32-bit; OS/2 2.0 runs on a 386:
# nothing newer is asked of the processor.
include(${CMAKE_CURRENT_LIST_DIR}/freestanding.cmake)
set(ZOREK_OS2_COMPILE_OPTIONS -m32 -march=i386 ${ZOREK_FLAT_OPTIONS} -Os)

# The compiler driver links with the same options and those of every flat
# image.
set(ZOREK_OS2_LINK_OPTIONS ${ZOREK_OS2_COMPILE_OPTIONS} ${ZOREK_FLAT_LINK_OPTIONS})
