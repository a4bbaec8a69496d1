# Cross-compiles for 64-bit ARM (Debian arm64) with Debian's
# g++-aarch64-linux-gnu; the tests run under qemu-aarch64-static. See
# debian-cross.cmake.
set(FOLDER2POP_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(FOLDER2POP_QEMU_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
