# Cross-compiles for 32-bit x86 (Debian i386) with Debian's g++-i686-linux-gnu;
# the tests run under qemu-i386-static. See debian-cross.cmake.
set(FOLDER2POP_TARGET_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FOLDER2POP_QEMU_PROCESSOR i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
