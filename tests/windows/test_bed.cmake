# The Windows test bed: the wrapper wine-run (from wine-run.in), which runs
# a Windows program under Wine, headless, in the Wine prefix that every
# build tree of this user shares.  Sets ZOREK_WINE_RUN, the wrapper, and
# ZOREK_WINE_MISSING, empty where a 32-bit Wine can run zorek.exe and else
# the reason that the Windows tests are skipped.
set(ZOREK_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
configure_file(${PROJECT_SOURCE_DIR}/tests/windows/wine-run.in ${ZOREK_WINE_RUN} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
               WORLD_READ WORLD_EXECUTE)

find_program(ZOREK_WINE wine)
set(ZOREK_WINE_MISSING "")
if(NOT ZOREK_WINE)
  set(ZOREK_WINE_MISSING "no Wine (sh tools/install-deps windows)")
elseif(NOT EXISTS /usr/lib/wine/wine AND NOT EXISTS /usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so)
  set(ZOREK_WINE_MISSING "no 32-bit Wine (sh tools/install-deps windows)")
endif()
if(ZOREK_WINE_MISSING)
  message(STATUS "zorek.exe left out of the tests run under Wine: ${ZOREK_WINE_MISSING}")
endif()
