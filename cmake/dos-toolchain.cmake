# The 16-bit DOS build: the machine's GNU C++ in 16-bit mode, freestanding,
# linked by ld into a flat image that starts at 100h (a .COM program).
#
# The code runs in real mode with every segment register on the program's one
# segment.  The compiler's 16-bit mode still computes in 32 bits through
# operand-size prefixes, so the program needs a 386 or later; -march=i386
# keeps it from using anything newer (CMOV and friends hang a 386 and DOSBox's
# default CPU alike).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Nothing links during the compiler checks: there is no C runtime to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# What makes the code a .COM program's code (the sources are all C++):
# freestanding (cmake/freestanding.cmake) and 16-bit.  platform/dos/real
# applies these to every source as compile options, after CMAKE_CXX_FLAGS
# and the build type's flags, so that neither can undo them (-Oz after -O3).
include(${CMAKE_CURRENT_LIST_DIR}/freestanding.cmake)
set(ZOREK_DOS_COMPILE_OPTIONS
  -m16 -march=i386 ${ZOREK_FLAT_OPTIONS} -mpreferred-stack-boundary=2 -Oz
  # Smaller code, every 32-bit access being a prefixed one: arguments in
  # registers (the runtime and the start-up are built the same way) and no
  # frame pointer.
  -mregparm=3 -fomit-frame-pointer
  # Fewer values live at once, fewer kept on the stack, where each access is
  # a long instruction.
  -flive-range-shrinkage)

# The compiler driver links with the same options (the optimization and the
# 16-bit code come from them) and those of every flat image.
string(REPLACE ";" " " ZOREK_DOS_LINK_OPTIONS
       "${ZOREK_DOS_COMPILE_OPTIONS};${ZOREK_FLAT_LINK_OPTIONS}")
find_program(ZOREK_DOS_OBJCOPY NAMES objcopy REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> ${ZOREK_DOS_LINK_OPTIONS} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_C_LINK_EXECUTABLE "${CMAKE_CXX_LINK_EXECUTABLE}")
