# Included by cpack_project.cmake for the .deb of a cross build:
# Depends as dpkg-shlibdeps works it out for the target. cpack's own call of
# dpkg-shlibdeps takes the build machine for the target: it finds the build
# machine's libraries of the program's word size and names their packages,
# for i386 those of the amd64 multilib (libc6-i386, lib32stdc++6). Told the
# target's architecture and where its libraries are, it names the packages of
# Debian's cross toolchain that hold them (libc6:i386,
# libgcc-s1-i386-cross): the same libraries, whose packages on the target
# have these names without the qualifier and the suffix.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
set(work ${CPACK_PACKAGE_DIRECTORY}/cross_depends)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian)
file(TOUCH ${work}/debian/control)
list(TRANSFORM CPACK_FOLDER2POP_TARGET_LIBRARY_DIRS PREPEND -l OUTPUT_VARIABLE search)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C DEB_HOST_ARCH=${arch}
        dpkg-shlibdeps ${search} -O ${CPACK_FOLDER2POP_PROGRAM}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
file(REMOVE_RECURSE ${work})
if(NOT status EQUAL 0 OR NOT output MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps for ${arch} failed: ${errors}")
endif()
string(REGEX REPLACE "(:${arch}|-${arch}-cross)([ ,]|$)" "\\2" CPACK_DEBIAN_PACKAGE_DEPENDS
    "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
