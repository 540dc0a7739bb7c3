# The sources every build of zorek shares, for the host build and for each
# small project of a real program (the DOS .COM program and those to come).
#
#   ZOREK_LOGIC_SOURCES       the tagging run and the records (src/)
#   ZOREK_CONSOLE_SOURCES     the console buffering all bindings share
#   ZOREK_COMMAND_LINE_SOURCES the start-ups' command-line splitter
#   ZOREK_STRING_SOURCES      the string routines of the freestanding builds
#   ZOREK_INCLUDE_DIRS        src/ (the logic's headers), platform/ and
#                             runtime/ (the string routines)
#   ZOREK_BASE_WARNINGS, ZOREK_WARNINGS and zorek_warnings(): the warnings
#
# The logic includes "platform.h", "string_routines.h" and its own headers
# by name; a binding includes "shared/binding.h", "os2/doscalls.h" and so
# on.  runtime/ is below both: it includes nothing of either.
get_filename_component(ZOREK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(ZOREK_LOGIC_SOURCES
  ${ZOREK_ROOT}/src/zorek.cpp
  ${ZOREK_ROOT}/src/report.cpp
  ${ZOREK_ROOT}/src/say.cpp
  ${ZOREK_ROOT}/src/tag_record.cpp)
set(ZOREK_CONSOLE_SOURCES ${ZOREK_ROOT}/platform/shared/console.cpp)
set(ZOREK_COMMAND_LINE_SOURCES ${ZOREK_ROOT}/platform/shared/command_line.cpp)
set(ZOREK_STRING_SOURCES ${ZOREK_ROOT}/runtime/string_routines.cpp)
set(ZOREK_INCLUDE_DIRS ${ZOREK_ROOT}/src ${ZOREK_ROOT}/platform ${ZOREK_ROOT}/runtime)

# The warnings, all of them here.  Every file of every build, tests and
# tools included, gets ZOREK_BASE_WARNINGS; the tool's own code, and the
# programs the tests build beside it, are held to ZOREK_WARNINGS too.
set(ZOREK_BASE_WARNINGS -Wall -Wextra -Wpedantic)
set(ZOREK_WARNINGS ${ZOREK_BASE_WARNINGS} -Wconversion -Wsign-conversion -Wshadow)

# zorek_warnings(<warnings>...): the warnings for every target of the
# folder and below, fatal unless ZOREK_WERROR is off.
macro(zorek_warnings)
  add_compile_options(${ARGN} $<$<BOOL:${ZOREK_WERROR}>:-Werror>)
endmacro()
