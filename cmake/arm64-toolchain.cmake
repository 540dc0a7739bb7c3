# zorek for 64-bit ARM Linux (arm64: Raspberry Pi 3 and later on a 64-bit
# system), built with clang and lld, run here under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZOREK_TRIPLE aarch64-linux-gnu)
set(ZOREK_QEMU qemu-aarch64-static)
set(ZOREK_LINKER lld)
set(ZOREK_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
