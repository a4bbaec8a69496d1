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

# Sets the variable named to the newer of its value, if any, and the version.
function(newest_version variable version)
    if(${variable})
        execute_process(COMMAND dpkg --compare-versions ${version} le ${${variable}}
            RESULT_VARIABLE not_newer)
        if(not_newer EQUAL 0)
            return()
        endif()
    endif()
    set(${variable} ${version} PARENT_SCOPE)
endfunction()

# A library whose cross package has no symbols file, only a shlibs file naming
# no version (Debian's libstdc++6-ARCH-cross), would be named with no version.
# The package of the same library for the build machine has one, with the
# version of every symbol version node (GLIBCXX_3.4.30 and the like), which
# are the same on every architecture: the newest of those the programs need
# is its version, given to dpkg-shlibdeps in debian/shlibs.local.
set(objdump ${CPACK_FOLDER2POP_OBJDUMP})
if(NOT objdump)
    set(objdump objdump)
endif()
# Each program of the package is looked at: the version each library needs
# is the newest that any of them needs.
set(found)
foreach(program IN LISTS CPACK_FOLDER2POP_PROGRAMS)
    execute_process(COMMAND ${objdump} -p ${program}
        OUTPUT_VARIABLE headers ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        set(headers "")
    endif()
    string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
    list(TRANSFORM needed REPLACE "NEEDED +" "")
    foreach(soname IN LISTS needed)
        if(NOT soname MATCHES "^(.+)\\.so\\.([0-9]+)$")
            continue()
        endif()
        set(name ${CMAKE_MATCH_1})
        set(major ${CMAKE_MATCH_2})
        set(library)
        foreach(directory IN LISTS CPACK_FOLDER2POP_TARGET_LIBRARY_DIRS)
            if(EXISTS ${directory}/${soname})
                set(library ${directory}/${soname})
                break()
            endif()
        endforeach()
        if(NOT library)
            continue()
        endif()
        execute_process(COMMAND dpkg-query -S ${library}
            OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT owner MATCHES "^([^:, ]+)-${arch}-cross: ")
            continue()
        endif()
        set(package ${CMAKE_MATCH_1})
        execute_process(COMMAND dpkg-query --control-path ${package}-${arch}-cross symbols
            OUTPUT_VARIABLE cross_symbols ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND dpkg-query --control-path ${package} symbols
            OUTPUT_VARIABLE symbols ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(cross_symbols OR NOT symbols)
            continue()
        endif()
        file(READ ${symbols} known)
        # The program's version nodes of this library: the lines after
        # "required from SONAME:" in objdump's Version References.
        string(FIND "${headers}" "required from ${soname}:\n" at)
        if(at LESS 0)
            continue()
        endif()
        string(SUBSTRING "${headers}\n" ${at} -1 references)
        string(REGEX MATCH ":\n( +0x[0-9a-f]+ +0x[0-9a-f]+ +[0-9]+ +[^\n]+\n)+" references
            "${references}")
        string(REGEX MATCHALL "[A-Za-z0-9_.]+\n" nodes "${references}")
        set(minimum)
        foreach(node IN LISTS nodes)
            string(STRIP "${node}" node)
            string(REPLACE "." "\\." node_pattern "${node}")
            if(known MATCHES "\n ${node_pattern}@${node_pattern} ([^ \n]+)")
                newest_version(minimum ${CMAKE_MATCH_1})
            endif()
        endforeach()
        if(minimum)
            list(APPEND found "${name} ${major}|${package}|${minimum}")
        endif()
    endforeach()
endforeach()
# One version for each package, the newest its libraries need (the C library
# and its dynamic loader, say), so that Depends names the package once.
set(shlibs_local "")
foreach(entry IN LISTS found)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 library)
    list(GET entry 1 package)
    set(minimum)
    foreach(other IN LISTS found)
        string(REPLACE "|" ";" other "${other}")
        list(GET other 1 other_package)
        list(GET other 2 version)
        if(other_package STREQUAL package)
            newest_version(minimum ${version})
        endif()
    endforeach()
    string(APPEND shlibs_local "${library} ${package} (>= ${minimum})\n")
endforeach()
file(WRITE ${work}/debian/shlibs.local "${shlibs_local}")

list(TRANSFORM CPACK_FOLDER2POP_TARGET_LIBRARY_DIRS PREPEND -l OUTPUT_VARIABLE search)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C DEB_HOST_ARCH=${arch}
        dpkg-shlibdeps ${search} -O ${CPACK_FOLDER2POP_PROGRAMS}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
file(REMOVE_RECURSE ${work})
if(NOT status EQUAL 0 OR NOT output MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps for ${arch} failed: ${errors}")
endif()
string(REGEX REPLACE "(:${arch}|-${arch}-cross)([ ,]|$)" "\\2" CPACK_DEBIAN_PACKAGE_DEPENDS
    "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
