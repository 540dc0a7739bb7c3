# What every Linux machine other than the build's own shares: included by
# the toolchain files cmake/arm64-toolchain.cmake, cmake/armhf-toolchain.cmake
# and cmake/s390x-toolchain.cmake, which set first
#
#   ZOREK_TRIPLE     the GNU triple of the machine (aarch64-linux-gnu, ...)
#   ZOREK_QEMU       the qemu-user program that runs its programs here
#   ZOREK_LINKER     the linker clang uses for it (lld, or bfd where lld
#                    cannot link for the machine)
#   ZOREK_DEB_ARCH   the Debian architecture of its package, if it has one
#
# clang compiles for the machine, against the C and C++ libraries of
# Debian's libstdc++-12-dev-<arch>-cross and its binutils-<triple>
# (sh tools/install-deps cross).  Debian's cross g++ is not used: its
# packages remove gcc-multilib, which the OS/2 test bed needs.  The tree
# builds the native zorek, the stand-ins and their tests, and runs every
# program it builds under qemu, also where a test starts one of them.
set(CMAKE_SYSTEM_NAME Linux)
set(ZOREK_CROSS ON)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${ZOREK_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${ZOREK_TRIPLE})
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=${ZOREK_LINKER})
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=${ZOREK_LINKER})
set(CMAKE_MODULE_LINKER_FLAGS_INIT -fuse-ld=${ZOREK_LINKER})
# llvm-strip 14 stops at s390x programs (a link field of .rela.plt it does
# not follow): the machine's own strip, for every machine.
set(CMAKE_STRIP /usr/bin/${ZOREK_TRIPLE}-strip)
set(CMAKE_OBJDUMP /usr/bin/${ZOREK_TRIPLE}-objdump)

set(ZOREK_SYSROOT /usr/${ZOREK_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${ZOREK_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of the tree runs under qemu-user, told where the machine's
# libraries are; binfmt_misc is not needed.  CTest runs the test programs
# so, and the tests start the programs under test so (tests/CMakeLists.txt).
# The machine's dynamic loader comes from the cross libraries; so must its C
# library, also where the machine's own libc6:<arch> is installed (the
# package's step installs it), which the host's loader cache names: a
# loader and a C library of two builds hang in fork.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${ZOREK_QEMU} -L ${ZOREK_SYSROOT}
    -E LD_LIBRARY_PATH=${ZOREK_SYSROOT}/lib)
