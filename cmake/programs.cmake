# Every program of the tool, declared once: what it is built from, where it
# goes, its size budget, how the tests run it, what its host can express,
# its archive and the CTest label of its tests.
#
#   zorek_declare(NAME LABEL <label> FILE <file> NEWLINE lf|crlf
#                 RUNNER none|dosbox|os2_loader|wine TRAITS <trait>...
#                 [TARGET <target>]
#                 [SOURCE_DIR <dir> TOOLCHAIN <file> [DEPENDS <target>...]
#                  [ARGS -Dvar=value...] [BYPRODUCTS <file>...]]
#                 [SIZE_LIMIT <bytes>]
#                 [ARCHIVE <zip> [ARCHIVED_AS <name>] TEXTS <[NAME=]file>...])
#
# A program with SOURCE_DIR is a real one: the small project in that folder
# (platform/<system>/real/), configured with the toolchain file TOOLCHAIN and
# built as the external project TARGET in the same folder of this build
# tree.  FILE is where the program lands, relative to the top of this build
# tree, or the file of a target of this tree.  The rest is for the tests and
# the packaging:
#
#   LABEL       the CTest label of every test of this program; a test that
#               runs every program carries every label
#   RUNNER      what runs the program in the tests: none (a host program),
#               emulator (a program of another machine's build, under that
#               build's qemu-user: cmake/linux-cross.cmake), dosbox (the DOS
#               test's own batch run, not the table), os2_loader (the 2ine
#               loader) or wine (the Wine wrapper)
#   NEWLINE     the line ends of its messages
#   TRAITS      what it can express beyond the plain runs (tests/harness.h),
#               or none
#   SIZE_LIMIT  its size budget in bytes, checked by the test <NAME>_size
#   ARCHIVE     the zip for BBS file areas that ships it (packaging/), as
#               ARCHIVED_AS or under its own name, with TEXTS beside it
#
# Each field is the variable ZOREK_<NAME>_<FIELD> of the whole tree; TREE is
# the program's own build tree, and ZOREK_PROGRAMS lists the names in order.
include(ExternalProject)

set(ZOREK_PROGRAMS "")

function(zorek_declare name)
  set(one LABEL TARGET FILE NEWLINE RUNNER SOURCE_DIR TOOLCHAIN SIZE_LIMIT ARCHIVE ARCHIVED_AS)
  set(many TRAITS DEPENDS ARGS BYPRODUCTS TEXTS)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "${one}" "${many}")
  foreach(field LABEL FILE NEWLINE RUNNER TRAITS)
    if(NOT arg_${field})
      message(FATAL_ERROR "zorek_declare(${name}): no ${field}")
    endif()
  endforeach()
  if(NOT IS_ABSOLUTE ${arg_FILE} AND NOT arg_FILE MATCHES "^\\$<")
    set(arg_FILE ${PROJECT_BINARY_DIR}/${arg_FILE})
  endif()
  set(tree "")
  if(arg_SOURCE_DIR)
    set(tree ${PROJECT_BINARY_DIR}/${arg_SOURCE_DIR})
    ExternalProject_Add(${arg_TARGET}
      SOURCE_DIR ${PROJECT_SOURCE_DIR}/${arg_SOURCE_DIR}
      BINARY_DIR ${tree}
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/${arg_TOOLCHAIN}
        -DCMAKE_BUILD_TYPE=Release
        -DZOREK_WERROR=${ZOREK_WERROR}
        -DZOREK_TESTS=${ZOREK_TESTS}
        -DZOREK_OUTPUT_DIR=${PROJECT_BINARY_DIR}
        ${arg_ARGS}
      DEPENDS ${arg_DEPENDS}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${arg_FILE} ${arg_BYPRODUCTS}
      USES_TERMINAL_BUILD ON)
  endif()
  foreach(field IN LISTS one many)
    set(ZOREK_${name}_${field} "${arg_${field}}" PARENT_SCOPE)
  endforeach()
  set(ZOREK_${name}_FILE "${arg_FILE}" PARENT_SCOPE)
  set(ZOREK_${name}_TREE "${tree}" PARENT_SCOPE)
  set(ZOREK_PROGRAMS ${ZOREK_PROGRAMS} ${name} PARENT_SCOPE)
endfunction()

set(version ${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR})

# The programs this tree compiles run as processes here, or, on another
# machine's build (arm64, armhf, s390x), under its emulator.  That build has
# no DOS or Windows program: those are the host build's, as are the tests
# of ZOREK.EXE under the loader and its archive.
set(process none)
if(ZOREK_CROSS)
  set(process emulator)
endif()

# zorek, the POSIX program.
zorek_declare(native LABEL native TARGET zorek FILE $<TARGET_FILE:zorek>
  RUNNER ${process} NEWLINE lf
  TRAITS posix long_names dev_full byte_arguments closed_input size_limit fifo_files host_signals)

# The OS/2 and DOS bindings over the POSIX stand-ins of their systems
# (platform/standin/): test equipment, whose locks are mandatory ones.
foreach(system os2 dos)
  set(target zorek-${system}-standin)
  if(system STREQUAL dos)
    set(target zorek16-standin)
  endif()
  zorek_declare(${system}_standin LABEL standin TARGET ${target} FILE $<TARGET_FILE:${target}>
    RUNNER ${process} NEWLINE crlf
    TRAITS posix long_names dev_full standin mandatory_locks byte_arguments closed_input size_limit
           fifo_files host_signals)
endforeach()

if(NOT ZOREK_CROSS)
  # ZOREK16.COM, the 16-bit DOS program (a 386 or later).  DOSBox runs it in
  # the DOS test's batch of its own cases, beside zorek16-standin; the test's
  # own DOS programs ERRTO.COM, ARGV.COM and BRKSTATE.COM land beside it.
  zorek_declare(dos_com LABEL dos TARGET zorek_dos FILE ZOREK16.COM SIZE_LIMIT 8192
    SOURCE_DIR platform/dos/real TOOLCHAIN cmake/dos-toolchain.cmake
    BYPRODUCTS ${PROJECT_BINARY_DIR}/ERRTO.COM ${PROJECT_BINARY_DIR}/ARGV.COM
               ${PROJECT_BINARY_DIR}/BRKSTATE.COM
    RUNNER dosbox NEWLINE crlf TRAITS none
    ARCHIVE ZOREK${version}.ZIP TEXTS dos/ZOREK.TXT dos/FILE_ID.DIZ dos/TAGAREA.BAT)
endif()

# ZOREK.EXE, the 32-bit OS/2 program (LX), written by the host's make_lx.
# The patched 2ine loader refuses reads and writes into a range another has
# locked, as OS/2 does: mandatory_locks.  Paths and arguments of any
# length, and arguments reach the program as the bytes given, as OS/2
# hands them over; /dev/full is no OS/2 path, but \dev\full from drive C:
# is.  The standard handles close, the file-size limit fails a write as a
# full disk does, NUL is the null device (a file CON it opens as a file),
# a backslash separates folders, and the loader is a process of this
# machine that meets its signals; no FIFOs.
#
# On another machine's build ZOREK.EXE and the test images are the input of
# the tests of make_lx and lx_check built for that machine: written by the
# host's make_lx (ZOREK_HOST_MAKE_LX, cmake/cross.cmake), where the tests
# are, and neither run under the loader, size-checked nor archived there.
set(make_lx DEPENDS make_lx ARGS -DZOREK_MAKE_LX=$<TARGET_FILE:make_lx>)
set(shipped SIZE_LIMIT 8192
  ARCHIVE ZOR${version}OS2.ZIP TEXTS os2/ZOREK.TXT os2/FILE_ID.DIZ os2/TAGAREA.CMD)
if(ZOREK_CROSS)
  set(make_lx DEPENDS zorek_host ARGS -DZOREK_MAKE_LX=${ZOREK_HOST_MAKE_LX})
  set(shipped "")
endif()
if(NOT ZOREK_CROSS OR ZOREK_TESTS)
  zorek_declare(os2_lx LABEL os2 TARGET zorek_os2 FILE ZOREK.EXE ${shipped}
    SOURCE_DIR platform/os2/real TOOLCHAIN cmake/os2-toolchain.cmake ${make_lx}
    RUNNER os2_loader NEWLINE crlf
    TRAITS long_names mandatory_locks byte_arguments closed_input size_limit os2_devices nul_device
           backslash_paths host_signals)
endif()
unset(make_lx)
unset(shipped)

# zorek.exe, the 32-bit Windows program, where Debian's MinGW-w64 cross
# compiler is (sh tools/install-deps windows).  Under Wine the host's
# devices can be named as files (drive Z: is the root), but the arguments
# come in the Windows code page, made from the locale's: no byte_arguments.
# NUL and CON are devices, a backslash separates folders, and a FIFO is
# opened like one; a closed standard input and the file-size limit do not
# reach it, and its signals go through the Wine server.
# The archive holds it as ZOREK.EXE, 8.3 in capitals like every name there.
find_program(ZOREK_MINGW_CXX i686-w64-mingw32-g++)
find_program(ZOREK_MINGW_OBJDUMP i686-w64-mingw32-objdump)
if(ZOREK_CROSS)
  # The host build's.
elseif(ZOREK_MINGW_CXX AND ZOREK_MINGW_OBJDUMP)
  set(tree ${PROJECT_BINARY_DIR}/platform/win32/real)
  zorek_declare(windows LABEL windows TARGET zorek_win32 FILE zorek.exe SIZE_LIMIT 16384
    SOURCE_DIR platform/win32/real TOOLCHAIN cmake/windows-toolchain.cmake
    BYPRODUCTS ${tree}/ARGV.EXE ${tree}/LOCKHOLD.EXE ${tree}/RAWRUN.EXE
    RUNNER wine NEWLINE crlf
    TRAITS long_names dev_full nul_device con_device backslash_paths code_page_arguments fifo_files
    ARCHIVE ZOR${version}WIN.ZIP ARCHIVED_AS ZOREK.EXE TEXTS windows/ZOREK.TXT windows/FILE_ID.DIZ windows/TAGAREA.CMD)
else()
  message(STATUS "zorek.exe left out: no i686-w64-mingw32 cross compiler "
                 "(sh tools/install-deps windows)")
endif()
unset(version)
unset(tree)
unset(process)
