# The Windows test bed, the runner wine: the wrapper wine-run (from
# wine-run.in), which runs a Windows program under Wine, headless, in the
# Wine prefix that every build tree of this user shares
# (tests/windows/README.md); the test windows_prefix makes the prefix
# before any case runs (the fixture wine_prefix).  Without a 32-bit Wine the
# runner is missing: the Windows tests are left out, and windows_bed says
# why.  Sets
# ZOREK_RUNNER_wine_* (tests/CMakeLists.txt) and ZOREK_WINE_RUN.
set(ZOREK_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
configure_file(${PROJECT_SOURCE_DIR}/tests/windows/wine-run.in ${ZOREK_WINE_RUN} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
               WORLD_READ WORLD_EXECUTE)

find_program(ZOREK_WINE wine)
set(missing "")
if(NOT ZOREK_WINE)
  set(missing "no Wine (sh tools/install-deps)")
elseif(NOT EXISTS /usr/lib/wine/wine AND NOT EXISTS /usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so)
  set(missing "no 32-bit Wine (sh tools/install-deps)")
endif()
if(missing)
  message(STATUS "zorek.exe left out of the tests run under Wine: ${missing}")
endif()
set(ZOREK_RUNNER_wine_KIND prefix)
set(ZOREK_RUNNER_wine_TRAITS ${ZOREK_PROCESS_TRAITS})
set(ZOREK_RUNNER_wine_COMMAND ${ZOREK_WINE_RUN})
set(ZOREK_RUNNER_wine_MISSING "${missing}")
set(ZOREK_RUNNER_wine_FIXTURE wine_prefix)
unset(missing)
