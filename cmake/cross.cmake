# The build for another machine (arm64, armhf, s390x; the toolchain files
# cmake/<arch>-toolchain.cmake): the native zorek and the stand-ins built
# for it, the sample generator, the LX writer make_lx and the LX reader
# lx_check, the install and, for the machines Debian packages are made for,
# the Debian package, with their tests run under qemu-user.  The real DOS
# and Windows programs, the test beds, the benchmark and the fuzz target
# belong to the host build; ZOREK.EXE and the OS/2 test images are made
# here by the host's tools only as the input of make_lx's and lx_check's
# tests (cmake/programs.cmake).  Included by the top-level CMakeLists.txt
# before the programs are declared.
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

if(ZOREK_TESTS)
  # GoogleTest built for the machine, from Debian's sources of it
  # (googletest, which libgtest-dev brings), with its own warnings.
  set(BUILD_GMOCK OFF CACHE BOOL "GoogleTest without GoogleMock")
  set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest not installed with zorek")
  set(ZOREK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  add_subdirectory(${ZOREK_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)

  # This machine's zorek, make_sample and make_lx, from this source tree
  # configured for the host as the default preset has it, in a tree of its
  # own inside this one: the demo's other side (tests/cross/), and the
  # make_lx that writes ZOREK.EXE and the OS/2 test images
  # (ZOREK_HOST_MAKE_LX, cmake/programs.cmake).
  include(ExternalProject)
  set(ZOREK_HOST_TREE ${PROJECT_BINARY_DIR}/host)
  set(ZOREK_HOST_MAKE_LX ${ZOREK_HOST_TREE}/tools/lx/make_lx)
  ExternalProject_Add(zorek_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${ZOREK_HOST_TREE}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=Release
      -DZOREK_WERROR=${ZOREK_WERROR}
      -DZOREK_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${ZOREK_HOST_TREE} --target zorek make_sample make_lx
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${ZOREK_HOST_TREE}/zorek ${ZOREK_HOST_TREE}/tools/make_sample
                     ${ZOREK_HOST_MAKE_LX}
    USES_TERMINAL_BUILD ON)
endif()
