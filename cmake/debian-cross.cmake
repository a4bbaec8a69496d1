# Shared by the toolchain files of the Linux targets beside it: Debian's cross
# compiler for FOLDER2POP_TARGET_TRIPLET (package g++-TRIPLET) and that
# target's C library under /usr/TRIPLET, which those packages bring; programs
# built for the target run under qemu-user (package qemu-user-static), so the
# tests run as on the target. Each toolchain file sets the triplet,
# CMAKE_SYSTEM_PROCESSOR and FOLDER2POP_QEMU_PROCESSOR, then includes this.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${FOLDER2POP_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${FOLDER2POP_TARGET_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${FOLDER2POP_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user with -L runs the target's dynamic loader and C library from
# /usr/TRIPLET: a file the program opens by an absolute path comes from there
# when it is there, else from the host. The target's /etc/ld.so.cache is not
# there, so the loader would read the host's, whose entries for the host's
# 32-bit x86 libraries an i386 loader takes for its own: the host's C library
# then meets the cross one's loader, and every fork hangs. The host's
# multiarch directories (/lib/i386-linux-gnu and the like) would come before
# /lib as well, once such libraries are installed. LD_LIBRARY_PATH, set for
# the target's programs only (-E), is searched before both: every library
# comes from /usr/TRIPLET/lib.
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-${FOLDER2POP_QEMU_PROCESSOR}-static
    -L /usr/${FOLDER2POP_TARGET_TRIPLET}
    -E LD_LIBRARY_PATH=/lib)
