# The build for another machine (arm64, armhf, s390x; the toolchain files
# cmake/<arch>-toolchain.cmake): the native zorek and the stand-ins built
# for it, the sample generator, the LX writer make_lx and the LX reader
# lx_check, the install and, for the machines Debian packages are made for,
# the Debian package, with their tests run under qemu-user.  The real DOS,
# OS/2 and Windows programs, their test beds, the benchmark and the fuzz
# target belong to the host build; ZOREK.EXE and the OS/2 test images are
# made here by the host's tools only as the input of make_lx's tests.
# Included by the top-level CMakeLists.txt after the programs and the
# stand-ins are declared.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "another machine's build needs the emulator that runs its programs "
                      "(CMAKE_CROSSCOMPILING_EMULATOR, set by the toolchain file)")
endif()
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
if(NOT EXISTS ${emulator} OR NOT EXISTS ${ZOREK_SYSROOT}/lib)
  message(FATAL_ERROR "${ZOREK_TRIPLE}: ${emulator} or ${ZOREK_SYSROOT}/lib is missing "
                      "(sh tools/install-deps cross)")
endif()
message(STATUS "zorek for ${ZOREK_TRIPLE}, its programs run by: ${CMAKE_CROSSCOMPILING_EMULATOR}")

# The Debian package is made for the machines Debian names (arm64, armhf).
# Its Depends: come from the symbols file of the machine's C library
# package, libc6:<arch>.
if(ZOREK_DEB AND NOT ZOREK_DEB_ARCH)
  message(FATAL_ERROR "no Debian package for ${ZOREK_TRIPLE}: its toolchain names no ZOREK_DEB_ARCH")
endif()
if(ZOREK_DEB)
  execute_process(COMMAND dpkg-query -W -f=\${Status} libc6:${ZOREK_DEB_ARCH}
                  OUTPUT_VARIABLE libc_status ERROR_QUIET)
  if(NOT libc_status MATCHES "install ok installed")
    message(FATAL_ERROR "the ${ZOREK_DEB_ARCH} package needs libc6:${ZOREK_DEB_ARCH} installed "
                        "(sh tools/install-deps cross)")
  endif()
endif()

add_subdirectory(tools)
add_subdirectory(packaging)

if(ZOREK_TESTS)
  # GoogleTest built for the machine, from Debian's sources of it
  # (googletest, which libgtest-dev brings), with its own warnings.
  set(BUILD_GMOCK OFF CACHE BOOL "GoogleTest without GoogleMock")
  set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest not installed with zorek")
  set(ZOREK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  add_subdirectory(${ZOREK_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
  # ZOREK.EXE, the OS/2 test images and the 32-bit ELF programs they are
  # written from, made by the OS/2 program's project with the host's
  # compiler and make_lx, as the host build makes them
  # (platform/os2/CMakeLists.txt): what make_lx and lx_check built for the
  # machine read in their tests (tests/os2/, tests/cross/).  The archive of
  # the OS/2 linkers' images is the one the host build's test bed is made
  # from (tests/os2/test_bed.cmake).
  include(${PROJECT_SOURCE_DIR}/cmake/zorek_real_program.cmake)
  zorek_real_program(zorek_exe ${PROJECT_SOURCE_DIR}/platform/os2/real os2-toolchain.cmake
                     ${PROJECT_BINARY_DIR} exe BYPRODUCTS ${PROJECT_BINARY_DIR}/ZOREK.EXE)
  set_property(GLOBAL PROPERTY ZOREK_EXE_PATH ${PROJECT_BINARY_DIR}/ZOREK.EXE)
  set_property(GLOBAL PROPERTY ZOREK_EXE_TESTS_DIR ${PROJECT_BINARY_DIR}/exe/tests)
  set(ZOREK_2INE_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/testbeds/2ine-1ca194f.tar.gz"
      CACHE FILEPATH "The source archive of the 2ine loader")
  add_subdirectory(tests)
  add_subdirectory(tests/cross)
endif()
