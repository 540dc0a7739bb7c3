# The OS/2 test bed, the runner os2_loader: the 2ine loader, built from its
# source archive with the numbered patches of tests/os2/2ine/ into this
# build tree (tests/os2/README.md).  The loader is 32-bit Linux code: it
# needs gcc-multilib (tools/install-deps).  Without the archive or the
# compiler, or where the kernel will not map a program at 0x10000, the
# runner is missing and every test that needs it says "skipped" and why.
# Sets ZOREK_RUNNER_os2_loader_* (tests/CMakeLists.txt), ZOREK_OS2_LOADER
# (the loader's path) and ZOREK_2INE_ARCHIVE.
set(ZOREK_2INE_ARCHIVE ${ZOREK_TESTBEDS_DIR}/2ine-1ca194f.tar.gz)
set(bed ${PROJECT_BINARY_DIR}/tests/os2/2ine)
set(ZOREK_OS2_LOADER ${bed}/build/lx_loader)
set(missing "")
set(probe ${PROJECT_BINARY_DIR}/tests/os2/probe)
file(MAKE_DIRECTORY ${probe})
file(WRITE ${probe}/m32.c "int main(void) { return 0; }\n")
execute_process(COMMAND gcc -m32 ${probe}/m32.c -o ${probe}/m32 RESULT_VARIABLE m32
                OUTPUT_QUIET ERROR_QUIET)
if(EXISTS /proc/sys/vm/mmap_min_addr)
  file(READ /proc/sys/vm/mmap_min_addr min_addr)
  string(STRIP "${min_addr}" min_addr)
else()
  set(min_addr 0)
endif()
if(NOT EXISTS ${ZOREK_2INE_ARCHIVE})
  set(missing "no 2ine-1ca194f.tar.gz in ${ZOREK_TESTBEDS_DIR}: the source of the 2ine \
loader, github.com/icculus/2ine at commit 1ca194f39b6322d5c6cc1006616ed6a62f74c193, as a \
tar.gz (tests/os2/README.md says how to make it), put there or in the folder named by \
-DZOREK_TESTBEDS_DIR=")
elseif(NOT m32 EQUAL 0)
  set(missing "gcc cannot build 32-bit programs for the 2ine loader (sh tools/install-deps)")
elseif(min_addr GREATER 65536)
  set(missing "vm.mmap_min_addr is ${min_addr}, above 65536, so no OS/2 program can be \
mapped at 0x10000 (as root: sysctl -w vm.mmap_min_addr=65536)")
endif()

set(ZOREK_RUNNER_os2_loader_KIND prefix)
set(ZOREK_RUNNER_os2_loader_COMMAND ${ZOREK_OS2_LOADER})
set(ZOREK_RUNNER_os2_loader_MISSING "${missing}")
if(missing)
  message(STATUS "OS/2 loader tests will be skipped: ${missing}")
else()
  file(GLOB patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/os2/2ine/*.patch)
  add_custom_command(OUTPUT ${ZOREK_OS2_LOADER} ${bed}/build/lx_dump ${bed}/build/libdoscalls.so
                            ${bed}/build/libmsg.so
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/os2/build-2ine ${ZOREK_2INE_ARCHIVE}
            ${PROJECT_SOURCE_DIR}/tests/os2/2ine ${bed}
    DEPENDS ${ZOREK_2INE_ARCHIVE} ${patches} ${PROJECT_SOURCE_DIR}/tests/os2/build-2ine
    COMMENT "Building the 2ine loader from its archive, patched"
    VERBATIM)
  add_custom_target(os2_loader ALL DEPENDS ${ZOREK_OS2_LOADER})
  set(ZOREK_RUNNER_os2_loader_DEPENDS os2_loader)
endif()
unset(missing)
