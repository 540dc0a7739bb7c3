# The FreeDOS test bed: the FreeDOS 1.4 boot floppy and FreeDOS SHARE from
# their archive, made into disk images in this build tree (build-bed), which
# qemu-system-i386 boots headless (tests/freedos/README.md).  CI finds the
# archive in the shared folder beside the clone; ZOREK_FREEDOS_ARCHIVE names
# another.  Sets ZOREK_FREEDOS_BED (the images' folder), ZOREK_QEMU_I386,
# ZOREK_MCOPY and ZOREK_FREEDOS_MISSING: empty when the bed can be made,
# else the reason the FreeDOS tests are skipped.
set(ZOREK_FREEDOS_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/testbeds/freedos-1.4-share.tar.gz"
    CACHE FILEPATH "The archive of the FreeDOS boot floppy and SHARE")
set(ZOREK_FREEDOS_BED ${PROJECT_BINARY_DIR}/tests/freedos/bed)
find_program(ZOREK_QEMU_I386 qemu-system-i386)
find_program(ZOREK_MCOPY mcopy)
find_program(ZOREK_MDEL mdel)
find_program(ZOREK_MFORMAT mformat)
find_program(ZOREK_MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin)
find_program(ZOREK_SFDISK sfdisk PATHS /usr/sbin /sbin)

set(ZOREK_FREEDOS_MISSING "")
if(NOT EXISTS "${ZOREK_FREEDOS_ARCHIVE}")
  set(ZOREK_FREEDOS_MISSING
      "the archive ${ZOREK_FREEDOS_ARCHIVE} is not there: freedos-1.4-share.tar.gz, the FreeDOS 1.4 boot floppy and FreeDOS SHARE 08/2006 (origin and sha256 of each in its SOURCES file), goes into ../shared/testbeds beside the clone, or name it with -DZOREK_FREEDOS_ARCHIVE=<path>")
elseif(NOT ZOREK_QEMU_I386)
  set(ZOREK_FREEDOS_MISSING "no qemu-system-i386 (Debian package qemu-system-x86; sh tools/install-deps freedos)")
elseif(NOT ZOREK_MCOPY OR NOT ZOREK_MDEL OR NOT ZOREK_MFORMAT)
  set(ZOREK_FREEDOS_MISSING "no mtools (Debian package mtools; sh tools/install-deps freedos)")
elseif(NOT ZOREK_MKFS_FAT)
  set(ZOREK_FREEDOS_MISSING "no mkfs.fat (Debian package dosfstools; sh tools/install-deps freedos)")
elseif(NOT ZOREK_SFDISK)
  set(ZOREK_FREEDOS_MISSING "no sfdisk (Debian package fdisk; sh tools/install-deps freedos)")
endif()

if(ZOREK_FREEDOS_MISSING)
  message(STATUS "FreeDOS tests will be skipped: ${ZOREK_FREEDOS_MISSING}")
endif()
