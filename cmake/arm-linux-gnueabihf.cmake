# Cross-compiles for 32-bit ARM with hardware floating point (Debian armhf) with
# Debian's g++-arm-linux-gnueabihf; the tests run under qemu-arm-static. See
# debian-cross.cmake.
set(FOLDER2POP_TARGET_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(FOLDER2POP_QEMU_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
