# The OS/2 test bed, the runner os2_host: a host of our own that runs a
# 32-bit OS/2 program (LX) on Linux as OS/2's loader would, or refuses it
# (tests/os2/README.md).  Its DOSCALLS are the OS/2 stand-in's system calls
# (tests/standin/), linked into it; its rules of the format are
# lx_check's (tests/os2/lx/).  The host is 32-bit Linux code: it needs
# g++-multilib (tools/install-deps), and the kernel must let a program map
# its objects from 0x10000.  Without either, the runner is missing: the
# tests that need it are left out, and os2_lx_bed says why.
#
# Sets ZOREK_RUNNER_os2_host_* (tests/CMakeLists.txt) and ZOREK_OS2_HOST
# (the host's path).
set(here ${PROJECT_SOURCE_DIR}/tests/os2)
set(ZOREK_OS2_HOST ${PROJECT_BINARY_DIR}/tests/os2/os2_host)
set(missing "")
set(probe ${PROJECT_BINARY_DIR}/tests/os2/probe)
file(MAKE_DIRECTORY ${probe})
file(WRITE ${probe}/m32.cpp "#include <vector>\nint main() { return std::vector<int>(1).at(0); }\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 ${probe}/m32.cpp -o ${probe}/m32
                RESULT_VARIABLE m32 OUTPUT_QUIET ERROR_QUIET)
if(EXISTS /proc/sys/vm/mmap_min_addr)
  file(READ /proc/sys/vm/mmap_min_addr min_addr)
  string(STRIP "${min_addr}" min_addr)
else()
  set(min_addr 0)
endif()
if(NOT m32 EQUAL 0)
  set(missing "${CMAKE_CXX_COMPILER} cannot build 32-bit C++ programs, so there is no os2_host \
(sh tools/install-deps installs g++-multilib)")
elseif(min_addr GREATER 65536)
  set(missing "vm.mmap_min_addr is ${min_addr}, above 65536, so no OS/2 program can be \
mapped at 0x10000 (as root: sysctl -w vm.mmap_min_addr=65536)")
endif()

set(ZOREK_RUNNER_os2_host_KIND prefix)
set(ZOREK_RUNNER_os2_host_TRAITS ${ZOREK_PROCESS_TRAITS})
set(ZOREK_RUNNER_os2_host_COMMAND ${ZOREK_OS2_HOST})
set(ZOREK_RUNNER_os2_host_MISSING "${missing}")
if(missing)
  message(STATUS "OS/2 host tests left out (os2_lx_bed says why): ${missing}")
endif()
if(m32 EQUAL 0)
  # 32-bit code at a fixed place far above the 512 MiB arena from 0x10000
  # that OS/2 gives a program's objects, so that all of it is the
  # program's.  Objects are mapped at their addresses: no position-
  # independent code is needed, and none is wanted in the bridge.  No
  # sanitizer either: the program's own code and its stack are none of
  # theirs, and the stand-in's code is sanitized in zorek-os2-standin.  The
  # stand-ins' library is made once more for the host, as 32-bit code from
  # the same sources (tests/standin/CMakeLists.txt).
  set(options -m32 -fno-pie -fno-sanitize=all)
  zorek_standin_library(zorek_standin_m32 OPTIONS ${options})
  add_executable(os2_host ${here}/host/os2_host.cpp ${here}/host/exports.cpp
                 ${here}/host/arguments.cpp ${here}/lx/lx_rules.cpp)
  target_include_directories(os2_host PRIVATE ${here}/lx ${here}/host)
  target_link_libraries(os2_host PRIVATE zorek_standin_m32)
  target_compile_options(os2_host PRIVATE ${options} ${ZOREK_WARNINGS})
  target_link_options(os2_host PRIVATE -m32 -no-pie -fno-sanitize=all
                      LINKER:-Ttext-segment=0x40000000)
  set_target_properties(zorek_standin_m32 os2_host PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  set_target_properties(os2_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/os2)
  set(ZOREK_RUNNER_os2_host_DEPENDS os2_host)
  unset(options)
endif()
unset(missing)
unset(here)
