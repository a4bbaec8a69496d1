# Cross-compiles for IBM Z, 64-bit and big-endian (Debian s390x) with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x-static. See
# debian-cross.cmake.
set(FOLDER2POP_TARGET_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(FOLDER2POP_QEMU_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
