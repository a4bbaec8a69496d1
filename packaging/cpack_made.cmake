# Run by cpack on the packages it made (CPACK_POST_BUILD_SCRIPTS), to take out
# of them what depends on whoever made them.
#
# .deb: cpack gives the members of the ar archive the modes that the umask
# left its temporary files (0664 under umask 002). dpkg-deb, where it is,
# packs the package's own control and data again into an archive of its own,
# members 0644, times SOURCE_DATE_EPOCH, owner root. A system without dpkg-deb
# keeps cpack's archive.
#
# .zip: cpack adds the files in the order the file system lists them, which
# differs between file systems. The archive is made again of the same staged
# files, sorted by name, its times SOURCE_DATE_EPOCH in UTC (TZ, which
# cpack_project.cmake sets).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
        find_program(DPKG_DEB_PROGRAM dpkg-deb)
        if(NOT DPKG_DEB_PROGRAM)
            message(STATUS "dpkg-deb not found: the members of ${package} have "
                "the modes of the umask")
            continue()
        endif()
        set(root ${CPACK_TOPLEVEL_DIRECTORY}/deb_repack)
        file(REMOVE_RECURSE ${root})
        file(MAKE_DIRECTORY ${root})
        execute_process(COMMAND ${DPKG_DEB_PROGRAM} --raw-extract ${package} ${root}
            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-deb cannot unpack ${package}: ${output}")
        endif()
        # The two directories dpkg-deb made, with modes of the umask.
        file(CHMOD ${root} ${root}/DEBIAN PERMISSIONS OWNER_READ OWNER_WRITE
            OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        execute_process(
            COMMAND ${DPKG_DEB_PROGRAM} --root-owner-group -Zgzip --build ${root} ${package}
            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-deb cannot pack ${package}: ${output}")
        endif()
        file(REMOVE_RECURSE ${root})
    elseif(package MATCHES "\\.zip$")
        file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_DIRECTORY}
            "${CPACK_TEMPORARY_DIRECTORY}/*")
        list(SORT members)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E tar cf ${package} --format=zip -- ${members}
            WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}
            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "Cannot make ${package} again: ${output}")
        endif()
    endif()
endforeach()
