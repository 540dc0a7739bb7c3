# zorek for 32-bit ARM Linux with hardware floating point (armhf: 32-bit
# Raspberry Pi OS and Debian's armhf), built with clang and lld, run here
# under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZOREK_TRIPLE arm-linux-gnueabihf)
set(ZOREK_QEMU qemu-arm-static)
set(ZOREK_LINKER lld)
set(ZOREK_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
