# zorek.exe, the 32-bit Windows program: Debian's MinGW-w64 cross compiler
# for i686, with no C runtime at all.  The program imports KERNEL32.dll only
# and runs on every Windows from XP on, 32- or 64-bit.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# Nothing links during the compiler checks: there is no C runtime to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# What makes the code the no-runtime program's code (cmake/freestanding.cmake);
# platform/win32/real applies these to every source after the build type's
# flags, so that neither can undo them.
include(${CMAKE_CURRENT_LIST_DIR}/freestanding.cmake)
set(ZOREK_WINDOWS_COMPILE_OPTIONS
  -march=i686 -mtune=generic ${ZOREK_FREESTANDING_OPTIONS} -mpreferred-stack-boundary=2 -Os)
