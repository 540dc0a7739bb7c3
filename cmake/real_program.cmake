# The prologue of every real program's own project (platform/<system>/real/,
# built by the host tree as an external project, cmake/programs.cmake),
# included right after its project() call:
#
#   ZOREK_WERROR      warnings fatal (on)
#   ZOREK_TESTS       also build the tests' own programs of this system
#   ZOREK_OUTPUT_DIR  where the programs go (default: this build's top)
#
# and the shared sources, include folders and fatal warnings of
# cmake/zorek_sources.cmake.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
option(ZOREK_WERROR "Treat warnings as errors" ON)
option(ZOREK_TESTS "Also build the tests' own programs of this system" OFF)
set(ZOREK_OUTPUT_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where the programs go")

include(${CMAKE_CURRENT_LIST_DIR}/zorek_sources.cmake)
zorek_warnings(${ZOREK_WARNINGS})
include_directories(${ZOREK_INCLUDE_DIRS})
