# Every program of the tool, declared once: what it is built from, where it
# goes, its size budget and its archive; and every program under test: which
# runner runs it in the tests, with what CTest label and what its host can
# express.
#
#   zorek_declare(NAME NEWLINE lf|crlf
#                 TARGET <target> [SOURCES <file>...]
#                 [SOURCE_DIR <dir> TOOLCHAIN <file> FILE <file> [DEPENDS <target>...]
#                  [ARGS -Dvar=value...] [BYPRODUCTS <file>...]]
#                 [SIZE_LIMIT <bytes>]
#                 [ARCHIVE <zip> [ARCHIVED_AS <name>] TEXTS <[NAME=]file>...]
#                 [RUNNER <runner> LABEL <label> TRAITS <trait>...]
#                 [MISSING <why>])
#   zorek_run_under(NAME PROGRAM <program> RUNNER <runner> LABEL <label> TRAITS <trait>...)
#
# A program with SOURCES is a program of this machine, built here as the
# target TARGET from the logic and those sources (the binding and its
# entry).  A program with SOURCE_DIR is a real one of another system: the
# small project in that folder (platform/<system>/real/), configured with
# the toolchain file TOOLCHAIN and built as the external project TARGET in
# the same folder of this build tree; FILE is where it lands, relative to
# the top of this build tree.
#
#   SIZE_LIMIT  its size budget in bytes, checked by the test <NAME>_size
#   ARCHIVE     the zip for BBS file areas that ships it (packaging/), as
#               ARCHIVED_AS or under its own name, with TEXTS beside it
#   MISSING     why this build cannot make it (its cross compiler is not
#               there), or empty: a program missing is not built, sized or
#               archived, and is no program of ZOREK_PROGRAMS, but its
#               program under test is declared all the same, and its tests
#               say why they skip
#
# A program under test is a program as one runner runs it.  RUNNER in
# zorek_declare makes the program itself one, under its own name;
# zorek_run_under adds one under another name (a program may run under
# several hosts).  The runners (tests/<bed>/ says how each is made):
#
#   none        a process of this machine
#   emulator    a program of another machine's build, under its qemu-user
#               (cmake/linux-cross.cmake)
#   os2_host    the OS/2 host of our own (tests/os2/)
#   wine        the Wine wrapper (tests/windows/)
#   dosbox      DOSBox, a batch of many cases in one start (tests/dos/)
#   freedos     FreeDOS with SHARE under qemu, batches of cases in a few
#               boots (tests/freedos/)
#
#   LABEL       the CTest label of every test of this program under test
#   TRAITS      what its program's system and binding do beyond the plain
#               runs (tests/traits.def); what its host can set up are the
#               traits of its runner (tests/<bed>/test_bed.cmake)
#
# Each field is the variable ZOREK_<NAME>_<FIELD> of the top-level scope,
# where every part of the build sees it: the two are macros, so that they
# write it there themselves.  ZOREK_PROGRAMS lists the programs in order,
# ZOREK_UNDER_TEST the programs under test; ZOREK_<NAME>_TREE is a real
# program's own build tree, and ZOREK_<NAME>_PROGRAM the program a program
# under test runs.
include(ExternalProject)

set(ZOREK_PROGRAMS "")
set(ZOREK_UNDER_TEST "")

# A real program of another system: its project, built as an external
# project of this tree.
function(zorek_external_program target source_dir toolchain file)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "DEPENDS;ARGS;BYPRODUCTS")
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/${source_dir}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${source_dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/${toolchain}
      -DCMAKE_BUILD_TYPE=Release
      -DZOREK_WERROR=${ZOREK_WERROR}
      -DZOREK_TESTS=${ZOREK_TESTS}
      -DZOREK_OUTPUT_DIR=${PROJECT_BINARY_DIR}
      ${arg_ARGS}
    DEPENDS ${arg_DEPENDS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${file} ${arg_BYPRODUCTS}
    USES_TERMINAL_BUILD ON)
endfunction()

macro(zorek_run_under under_test)
  cmake_parse_arguments(zorek_run "" "PROGRAM;RUNNER;LABEL" "TRAITS" ${ARGN})
  foreach(field PROGRAM RUNNER LABEL TRAITS)
    if(field STREQUAL "TRAITS" AND NOT zorek_run_TRAITS)
      set(zorek_run_TRAITS none)
    endif()
    if(NOT zorek_run_${field})
      message(FATAL_ERROR "zorek_run_under(${under_test}): no ${field}")
    endif()
    set(ZOREK_${under_test}_${field} "${zorek_run_${field}}")
    unset(zorek_run_${field})
  endforeach()
  list(APPEND ZOREK_UNDER_TEST ${under_test})
endmacro()

macro(zorek_declare name)
  cmake_parse_arguments(zorek_arg ""
    "TARGET;FILE;NEWLINE;SOURCE_DIR;TOOLCHAIN;SIZE_LIMIT;ARCHIVE;ARCHIVED_AS;RUNNER;LABEL;MISSING"
    "SOURCES;DEPENDS;ARGS;BYPRODUCTS;TEXTS;TRAITS" ${ARGN})
  if(NOT zorek_arg_TARGET OR NOT zorek_arg_NEWLINE)
    message(FATAL_ERROR "zorek_declare(${name}): no TARGET or NEWLINE")
  endif()
  set(ZOREK_${name}_TREE "")
  set(ZOREK_${name}_MISSING "${zorek_arg_MISSING}")
  if(zorek_arg_MISSING)
    message(STATUS "${zorek_arg_FILE} left out: ${zorek_arg_MISSING}")
    set(zorek_arg_FILE ${PROJECT_BINARY_DIR}/${zorek_arg_FILE})
    foreach(field TARGET SIZE_LIMIT ARCHIVE ARCHIVED_AS TEXTS)
      unset(zorek_arg_${field})
    endforeach()
  elseif(zorek_arg_SOURCES)
    zorek_program(${zorek_arg_TARGET} ${zorek_arg_SOURCES})
    set(zorek_arg_FILE $<TARGET_FILE:${zorek_arg_TARGET}>)
  elseif(zorek_arg_SOURCE_DIR)
    set(zorek_arg_FILE ${PROJECT_BINARY_DIR}/${zorek_arg_FILE})
    zorek_external_program(${zorek_arg_TARGET} ${zorek_arg_SOURCE_DIR} ${zorek_arg_TOOLCHAIN}
                           ${zorek_arg_FILE} DEPENDS ${zorek_arg_DEPENDS} ARGS ${zorek_arg_ARGS}
                           BYPRODUCTS ${zorek_arg_BYPRODUCTS})
    set(ZOREK_${name}_TREE ${PROJECT_BINARY_DIR}/${zorek_arg_SOURCE_DIR})
  else()
    message(FATAL_ERROR "zorek_declare(${name}): neither SOURCES nor SOURCE_DIR")
  endif()
  foreach(field TARGET FILE NEWLINE SIZE_LIMIT ARCHIVE ARCHIVED_AS TEXTS)
    set(ZOREK_${name}_${field} "${zorek_arg_${field}}")
  endforeach()
  if(NOT zorek_arg_MISSING)
    list(APPEND ZOREK_PROGRAMS ${name})
  endif()
  if(zorek_arg_RUNNER)
    zorek_run_under(${name} PROGRAM ${name} RUNNER ${zorek_arg_RUNNER} LABEL ${zorek_arg_LABEL}
                    TRAITS ${zorek_arg_TRAITS})
  endif()
  foreach(field TARGET FILE NEWLINE SOURCE_DIR TOOLCHAIN SIZE_LIMIT ARCHIVE ARCHIVED_AS RUNNER LABEL
                MISSING SOURCES DEPENDS ARGS BYPRODUCTS TEXTS TRAITS UNPARSED_ARGUMENTS
                KEYWORDS_MISSING_VALUES)
    unset(zorek_arg_${field})
  endforeach()
endmacro()

set(version ${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR})

# The programs this tree compiles run as processes here, or, on another
# machine's build (arm64, armhf, s390x), under its emulator.  That build has
# no DOS or Windows program: those are the host build's, as are the tests
# of ZOREK.EXE under os2_host.
set(here none)
if(ZOREK_CROSS)
  set(here emulator)
endif()

# zorek, the POSIX program.
zorek_declare(native TARGET zorek SOURCES platform/posix/posix.cpp platform/posix/record_lock.cpp
  NEWLINE lf
  RUNNER ${here} LABEL native
  TRAITS posix posix_calls long_names dev_full byte_arguments closed_input size_limit fifo_files
         host_signals file_servers)

# The OS/2 and DOS bindings over the POSIX stand-ins of their systems (the
# library zorek_standin, tests/standin/), entered at the stand-ins' main():
# test equipment, named so that nobody takes them for the real programs,
# whose locks are mandatory ones.
set(standin tests/standin/main.cpp platform/shared/lowest_handle.cpp)
# Both keep sharing modes and locks with another OS/2 program's (HOLD.EXE
# under os2_host), whose files are theirs; the OS/2 one takes OS/2 names.
set(standin_traits posix long_names dev_full standin mandatory_locks byte_arguments
                   closed_input size_limit fifo_files host_signals os2_sharing)
zorek_declare(os2_standin TARGET zorek-os2-standin
  SOURCES platform/os2/os2.cpp ${standin}
  NEWLINE crlf RUNNER ${here} LABEL standin
  TRAITS ${standin_traits} os2_calls backslash_paths os2_devices nul_device con_device)
# The DOS stand-in is a PC with one floppy drive (one_floppy): B: is the
# phantom letter of drive A:.
zorek_declare(dos_standin TARGET zorek16-standin
  SOURCES platform/dos/dos.cpp ${standin}
  NEWLINE crlf RUNNER ${here} LABEL standin TRAITS ${standin_traits} dos_calls one_floppy)
foreach(target zorek-os2-standin zorek16-standin)
  target_link_libraries(${target} PRIVATE zorek_standin)
endforeach()
unset(standin)
unset(standin_traits)

if(NOT ZOREK_CROSS)
  # ZOREK16.COM, the 16-bit DOS program (a 386 or later); the tests' own
  # DOS programs ERRTO.COM, ARGV.COM, BRKSTATE.COM and POWEROFF.COM land
  # beside it.
  # A DOS command tail carries any bytes, but no empty argument, no blank
  # inside one and no line over 126 bytes; what each DOS host can set up is
  # its runner's (tests/dos/, tests/freedos/).
  zorek_declare(dos_com TARGET zorek_dos FILE ZOREK16.COM SIZE_LIMIT 8192
    SOURCE_DIR platform/dos/real TOOLCHAIN cmake/dos-toolchain.cmake
    BYPRODUCTS ${PROJECT_BINARY_DIR}/ERRTO.COM ${PROJECT_BINARY_DIR}/ARGV.COM
               ${PROJECT_BINARY_DIR}/BRKSTATE.COM ${PROJECT_BINARY_DIR}/POWEROFF.COM
    NEWLINE crlf
    ARCHIVE ZOREK${version}.ZIP TEXTS dos/ZOREK.TXT dos/FILE_ID.DIZ dos/TAGAREA.BAT)
  zorek_run_under(dosbox PROGRAM dos_com RUNNER dosbox LABEL dos TRAITS byte_arguments dos_calls)
  # FreeDOS 1.4 with SHARE under qemu: a real DOS kernel (what its host
  # gives: tests/freedos/test_bed.cmake).
  zorek_run_under(freedos PROGRAM dos_com RUNNER freedos LABEL freedos
    TRAITS byte_arguments dos_calls)
endif()

# ZOREK.EXE, the 32-bit OS/2 program (LX), written by the host's make_lx.
# os2_host runs it with the OS/2 stand-in's DOSCALLS: reads and writes into
# a range another has locked are refused, as OS/2 refuses them
# (mandatory_locks), and so are opens that another's sharing mode denies.
# Paths and arguments of any length, and arguments reach the program as
# the bytes given, as OS/2 hands them over; /dev/full is no OS/2 path, but
# \dev\full from drive C: is.  The standard handles close, the file-size
# limit fails a write as a full disk does, NUL and CON are devices in every
# folder, a backslash separates folders, and the host is a process of this
# machine that meets its signals; no FIFOs.
#
# On another machine's build ZOREK.EXE and the test images are the input of
# the tests of make_lx and lx_check built for that machine: written by the
# host's make_lx (ZOREK_HOST_MAKE_LX, cmake/cross.cmake), where the tests
# are, and neither run under the host, size-checked nor archived there.
if(NOT ZOREK_CROSS)
  set(make_lx DEPENDS make_lx ARGS -DZOREK_MAKE_LX=$<TARGET_FILE:make_lx>)
  set(shipped SIZE_LIMIT 8192
    ARCHIVE ZOR${version}OS2.ZIP TEXTS os2/ZOREK.TXT os2/FILE_ID.DIZ os2/TAGAREA.CMD
    RUNNER os2_host LABEL os2
    TRAITS os2_calls long_names mandatory_locks byte_arguments closed_input size_limit
           os2_devices nul_device con_device backslash_paths host_signals os2_sharing standin)
else()
  set(make_lx DEPENDS zorek_host ARGS -DZOREK_MAKE_LX=${ZOREK_HOST_MAKE_LX})
  set(shipped "")
endif()
if(NOT ZOREK_CROSS OR ZOREK_TESTS)
  zorek_declare(os2_lx TARGET zorek_os2 FILE ZOREK.EXE
    SOURCE_DIR platform/os2/real TOOLCHAIN cmake/os2-toolchain.cmake ${make_lx}
    NEWLINE crlf ${shipped})
endif()
unset(make_lx)
unset(shipped)

# zorek.exe, the 32-bit Windows program, built with Debian's MinGW-w64
# cross compiler.  Under Wine the host's devices can be named as files
# (drive Z: is the root), but the arguments come in the Windows code page,
# made from the locale's: no byte_arguments.  NUL and CON are devices, a
# backslash separates folders, and a FIFO is opened like one; a closed
# standard input and the file-size limit do not reach it, and its signals
# go through the Wine server.  The archive holds it as ZOREK.EXE, 8.3 in
# capitals like every name there.  Without the cross compiler it is not
# built, and its tests say so.
if(NOT ZOREK_CROSS)
  set(traits long_names dev_full nul_device con_device backslash_paths
             code_page_arguments fifo_files)
  find_program(ZOREK_MINGW_CXX i686-w64-mingw32-g++)
  find_program(ZOREK_MINGW_OBJDUMP i686-w64-mingw32-objdump)
  set(missing "")
  if(NOT ZOREK_MINGW_CXX OR NOT ZOREK_MINGW_OBJDUMP)
    set(missing "no i686-w64-mingw32 cross compiler, so no zorek.exe (sh tools/install-deps)")
  endif()
  set(tree ${PROJECT_BINARY_DIR}/platform/win32/real)
  zorek_declare(windows TARGET zorek_win32 FILE zorek.exe SIZE_LIMIT 16384
    SOURCE_DIR platform/win32/real TOOLCHAIN cmake/windows-toolchain.cmake
    BYPRODUCTS ${tree}/ARGV.EXE ${tree}/LOCKHOLD.EXE ${tree}/RAWRUN.EXE
    NEWLINE crlf
    ARCHIVE ZOR${version}WIN.ZIP ARCHIVED_AS ZOREK.EXE
    TEXTS windows/ZOREK.TXT windows/FILE_ID.DIZ windows/TAGAREA.CMD
    RUNNER wine LABEL windows TRAITS ${traits}
    MISSING "${missing}")
  unset(tree)
  unset(missing)
  unset(traits)
endif()
unset(version)
unset(here)
