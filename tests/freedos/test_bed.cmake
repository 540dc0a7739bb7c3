# The FreeDOS test bed, the batch runner freedos: the FreeDOS 1.4 boot
# floppy and FreeDOS SHARE from their archive in ZOREK_TESTBEDS_DIR, made
# into disk images in this build tree (build-bed), which qemu-system-i386
# boots headless (tests/freedos/README.md).  Without the archive or the
# tools the runner is missing: the FreeDOS cases are left out, and
# freedos_bed says why.
# Sets ZOREK_RUNNER_freedos_* (tests/CMakeLists.txt), ZOREK_FREEDOS_ARCHIVE,
# ZOREK_FREEDOS_BED (the images' folder), ZOREK_QEMU_I386 and ZOREK_MCOPY.
set(ZOREK_FREEDOS_ARCHIVE ${ZOREK_TESTBEDS_DIR}/freedos-1.4-share.tar.gz)
set(ZOREK_FREEDOS_BED ${PROJECT_BINARY_DIR}/tests/freedos/bed)
# The kit's two binaries, by their sums, which build-bed checks.
set(ZOREK_FREEDOS_FLOPPY_SHA256 80fb5376f510746292398fde64b5af2ca0c4faaa62db2e4b1d6ca8f99647be4e)
set(ZOREK_FREEDOS_SHARE_SHA256 b51a1af2188d41096e7983b2eef7a7bff8ef9fccffbbb3db93d4e49eb10b6e55)
find_program(ZOREK_QEMU_I386 qemu-system-i386)
find_program(ZOREK_MCOPY mcopy)
find_program(ZOREK_MDEL mdel)
find_program(ZOREK_MFORMAT mformat)
find_program(ZOREK_MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin)
find_program(ZOREK_SFDISK sfdisk PATHS /usr/sbin /sbin)

# Why the bed is missing, in words that need nothing the reader lacks: what
# the kit holds, each file's sum and public origin.
set(missing "")
if(NOT EXISTS "${ZOREK_FREEDOS_ARCHIVE}")
  set(missing "the FreeDOS kit is not supplied: no freedos-1.4-share.tar.gz in \
${ZOREK_TESTBEDS_DIR} (or in the folder named by -DZOREK_TESTBEDS_DIR=). It is a tar.gz of one \
folder holding freedos-1.4-boot.img, the FreeDOS 1.4 boot floppy (sha256 \
${ZOREK_FREEDOS_FLOPPY_SHA256}), fd/freedos.img of github.com/avwohl/iosFreeDOS at commit \
e8af3e648475b49a9c439d2f4c02e2cc8ffeb8b5; SHARE.COM, FreeDOS SHARE 08/2006 (sha256 \
${ZOREK_FREEDOS_SHARE_SHA256}), FDOS/BIN/SHARE.COM of github.com/flynnsbit/DOS_Shareware_MyMenu \
at commit 11a5d285fe4592a537743eb3d6fe42ba763a60d1; COPYING, the GPL v2; and SOURCES, the \
origins and sums. tests/freedos/README.md says how to make it")
elseif(NOT ZOREK_QEMU_I386)
  set(missing "no qemu-system-i386 (sh tools/install-deps)")
elseif(NOT ZOREK_MCOPY OR NOT ZOREK_MDEL OR NOT ZOREK_MFORMAT)
  set(missing "no mtools (sh tools/install-deps)")
elseif(NOT ZOREK_MKFS_FAT)
  set(missing "no mkfs.fat (sh tools/install-deps)")
elseif(NOT ZOREK_SFDISK)
  set(missing "no sfdisk (sh tools/install-deps)")
endif()
if(missing)
  message(STATUS "FreeDOS tests left out (freedos_bed says why): ${missing}")
endif()
set(ZOREK_RUNNER_freedos_KIND batch)
# A DOS host, with SHARE: the launcher holds a lock where a case asks, and
# the kernel refuses I/O into it; a write-protected disk; FreeCOM runs a
# line typed in a batch file; the PC qemu makes has one floppy drive, the
# boot floppy.  SHARE looks only at a range's first and last bytes: no
# inner_ranges.  A disk of 8.3 names in capitals (mtools): no
# any_file_names.
set(ZOREK_RUNNER_freedos_TRAITS dos_tail locks_held mandatory_locks write_protected_disk
    typed_lines one_floppy)
set(ZOREK_RUNNER_freedos_MISSING "${missing}")
if(NOT missing)
  set(ZOREK_RUNNER_freedos_DEPENDS freedos_bed)
endif()
unset(missing)
