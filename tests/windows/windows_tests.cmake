# zorek_windows_tests(WRAPPER EXE ARGV_EXE OBJDUMP SIZE_LIMIT [MAKE_SAMPLE BANNER_FILE]):
# zorek.exe's own checks, its size and imports, its start-up (ARGV.EXE) and
# a tagging run in the directory the host's sample generator MAKE_SAMPLE
# writes, its banner read from BANNER_FILE; the programs run under Wine
# through WRAPPER.  Registered by the windows preset's tree for its
# programs, which has no host sample generator and so leaves the tagging
# run to the host build, and by the host build for the zorek.exe it builds.
#
# Without Wine, or without its 32-bit half, the wrapper says so and the
# tests count as skipped.
function(zorek_windows_tests wrapper exe argv_exe objdump size_limit)
  set(make_sample "${ARGV5}")
  set(banner_file "${ARGV6}")
  set(here ${ZOREK_ROOT}/tests/windows)
  # The prefix is made once, before any test runs a program in it.
  add_test(NAME windows_prefix COMMAND ${wrapper} --init)
  set_tests_properties(windows_prefix PROPERTIES FIXTURES_SETUP wine_prefix
                       SKIP_RETURN_CODE 77 TIMEOUT 300)
  add_test(NAME windows_exe_size COMMAND ${CMAKE_COMMAND} -DFILE=${exe} -DLIMIT=${size_limit} -P
           ${ZOREK_ROOT}/platform/dos/real/com_size.cmake)
  add_test(NAME windows_exe_imports COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${objdump} -DFILE=${exe}
           -P ${here}/exe_imports.cmake)
  add_test(NAME windows_start_up COMMAND sh ${here}/start_up.sh ${wrapper} ${argv_exe})
  set(wine_tests windows_start_up)
  if(make_sample)
    add_test(NAME windows_smoke COMMAND sh ${here}/smoke.sh ${wrapper} ${exe} ${make_sample}
             ${banner_file})
    list(APPEND wine_tests windows_smoke)
  endif()
  set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine_prefix
                       SKIP_REGULAR_EXPRESSION "skipped: " TIMEOUT 120)
endfunction()
