# The FreeDOS test bed, the batch runner freedos: the FreeDOS 1.4 boot
# floppy and FreeDOS SHARE from their archive in ZOREK_TESTBEDS_DIR, made
# into disk images in this build tree (build-bed), which qemu-system-i386
# boots headless (tests/freedos/README.md).  Without the archive or the
# tools the runner is missing and the FreeDOS cases say "skipped" and why.
# Sets ZOREK_RUNNER_freedos_* (tests/CMakeLists.txt), ZOREK_FREEDOS_ARCHIVE,
# ZOREK_FREEDOS_BED (the images' folder), ZOREK_QEMU_I386 and ZOREK_MCOPY.
set(ZOREK_FREEDOS_ARCHIVE ${ZOREK_TESTBEDS_DIR}/freedos-1.4-share.tar.gz)
set(ZOREK_FREEDOS_BED ${PROJECT_BINARY_DIR}/tests/freedos/bed)
find_program(ZOREK_QEMU_I386 qemu-system-i386)
find_program(ZOREK_MCOPY mcopy)
find_program(ZOREK_MDEL mdel)
find_program(ZOREK_MFORMAT mformat)
find_program(ZOREK_MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin)
find_program(ZOREK_SFDISK sfdisk PATHS /usr/sbin /sbin)

set(missing "")
if(NOT EXISTS "${ZOREK_FREEDOS_ARCHIVE}")
  set(missing "no freedos-1.4-share.tar.gz in ${ZOREK_TESTBEDS_DIR}: the FreeDOS 1.4 boot \
floppy and FreeDOS SHARE 08/2006, the origin and sha256 of each in its SOURCES file \
(tests/freedos/README.md says how to make it), put there or in the folder named by \
-DZOREK_TESTBEDS_DIR=")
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
  message(STATUS "FreeDOS tests will be skipped: ${missing}")
endif()
set(ZOREK_RUNNER_freedos_KIND batch)
set(ZOREK_RUNNER_freedos_MISSING "${missing}")
if(NOT missing)
  set(ZOREK_RUNNER_freedos_DEPENDS freedos_bed)
endif()
unset(missing)
