# The OS/2 test bed: the 2ine loader, built from its source archive with
# the numbered patches of tests/os2/2ine/ into this build tree.  CI finds the archive in the
# shared folder beside the clone; ZOREK_2INE_ARCHIVE names another.  The
# loader is 32-bit Linux code: it needs gcc-multilib (tools/install-deps os2).
#
# With the loader, ZOREK.EXE under it is a program of the behaviour tests
# (its runner os2_loader in cmake/programs.cmake); without it (or where the
# kernel will not map a program at 0x10000) the OS/2 tests say "skipped" and
# why.  Sets ZOREK_OS2_LOADER (empty without) and ZOREK_OS2_LOADER_MISSING
# (the reason) for the tests.
set(ZOREK_2INE_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/testbeds/2ine-1ca194f.tar.gz"
    CACHE FILEPATH "The source archive of the 2ine loader")
set(bed ${PROJECT_BINARY_DIR}/tests/os2/2ine)
set(ZOREK_OS2_LOADER "")
set(ZOREK_OS2_LOADER_MISSING "")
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
  set(ZOREK_OS2_LOADER_MISSING "the 2ine archive ${ZOREK_2INE_ARCHIVE} is not there")
elseif(NOT m32 EQUAL 0)
  set(ZOREK_OS2_LOADER_MISSING
      "gcc cannot build 32-bit programs for the 2ine loader (sh tools/install-deps os2)")
elseif(min_addr GREATER 65536)
  set(ZOREK_OS2_LOADER_MISSING
      "vm.mmap_min_addr is ${min_addr}, above 65536, so no OS/2 program can be mapped at 0x10000 (as root: sysctl -w vm.mmap_min_addr=65536)")
endif()

if(ZOREK_OS2_LOADER_MISSING)
  message(STATUS "OS/2 loader tests will be skipped: ${ZOREK_OS2_LOADER_MISSING}")
else()
  set(ZOREK_OS2_LOADER ${bed}/build/lx_loader)
  file(GLOB patches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/os2/2ine/*.patch)
  add_custom_command(OUTPUT ${ZOREK_OS2_LOADER} ${bed}/build/lx_dump ${bed}/build/libdoscalls.so
                            ${bed}/build/libmsg.so
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/os2/build-2ine ${ZOREK_2INE_ARCHIVE}
            ${PROJECT_SOURCE_DIR}/tests/os2/2ine ${bed}
    DEPENDS ${ZOREK_2INE_ARCHIVE} ${patches} ${PROJECT_SOURCE_DIR}/tests/os2/build-2ine
    COMMENT "Building the 2ine loader from its archive, patched"
    VERBATIM)
  add_custom_target(os2_loader ALL DEPENDS ${ZOREK_OS2_LOADER})
endif()
