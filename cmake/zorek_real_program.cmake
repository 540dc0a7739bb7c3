# zorek_real_program(TARGET SOURCE_DIR TOOLCHAIN OUTPUT_DIR TREE
#                    [BYPRODUCTS files...] [ARGS -Dvar=value...])
#
# One real program of the tool (ZOREK16.COM, ZOREK.EXE, zorek.exe): its small
# project in SOURCE_DIR, configured with the toolchain file TOOLCHAIN (in
# cmake/) and built as the external project TARGET, in a tree of its own
# beside this folder's.  The program goes to OUTPUT_DIR; the build's
# settings (warnings fatal, tests) go along, and ARGS on top.
include(ExternalProject)

function(zorek_real_program target source_dir toolchain output_dir tree)
  cmake_parse_arguments(PARSE_ARGV 5 real "" "" "BYPRODUCTS;ARGS")
  ExternalProject_Add(${target}
    SOURCE_DIR ${source_dir}
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/${tree}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
      -DCMAKE_BUILD_TYPE=Release
      -DZOREK_WERROR=${ZOREK_WERROR}
      -DZOREK_TESTS=${ZOREK_TESTS}
      -DZOREK_OUTPUT_DIR=${output_dir}
      ${real_ARGS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${real_BYPRODUCTS}
    USES_TERMINAL_BUILD ON)
endfunction()
