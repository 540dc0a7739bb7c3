# zorek for 32-bit ARM Linux with hardware floating point (armhf), as
# Debian's armhf has it: ARMv7-A with Thumb-2 and VFPv3-D16, for 32-bit
# Raspberry Pi OS and Debian on a Raspberry Pi 2 or later.  Not for the
# ARMv6 of the first Pi and the Pi Zero, which Debian's armhf C and C++
# libraries do not run on either.  Built with clang and lld, run here under
# qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZOREK_TRIPLE arm-linux-gnueabihf)
set(ZOREK_QEMU qemu-arm-static)
set(ZOREK_LINKER lld)
set(ZOREK_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
