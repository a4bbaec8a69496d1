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
# cpack_project.cmake sets). Each member then carries, in an extra field of
# Info-ZIP's (0x7875), the uid and gid of whoever made it, which nothing of
# CMake's leaves out: those are set to 0 (root) in place, by sh's printf and
# dd, as POSIX has them. A system without them keeps the builder's.

# Reads COUNT bytes at OFFSET of FILE as a little-endian number into OUT.
function(folder2pop_zip_number file offset count out)
    file(READ "${file}" hex OFFSET ${offset} LIMIT ${count} HEX)
    set(number "")
    while(NOT hex STREQUAL "")
        string(SUBSTRING "${hex}" 0 2 byte)
        string(SUBSTRING "${hex}" 2 -1 hex)
        set(number "${byte}${number}")
    endwhile()
    math(EXPR number "0x${number}")
    set(${out} ${number} PARENT_SCOPE)
endfunction()

# Appends to the list OUT the offset and length ("OFFSET:LENGTH") of the uid
# and of the gid in each Info-ZIP Unix extra field (0x7875) of the SIZE bytes
# of extra fields at OFFSET of FILE.
function(folder2pop_zip_owner_fields file offset size out)
    set(fields ${${out}})
    math(EXPR end "${offset} + ${size}")
    while(offset LESS end)
        folder2pop_zip_number(${file} ${offset} 2 id)
        math(EXPR data "${offset} + 2")
        folder2pop_zip_number(${file} ${data} 2 length)
        math(EXPR data "${offset} + 4")
        if(id EQUAL 0x7875)
            # Version 1, then the size of the uid, the uid, the size of the
            # gid, the gid.
            math(EXPR at "${data} + 1")
            foreach(owner uid gid)
                folder2pop_zip_number(${file} ${at} 1 owner_size)
                math(EXPR at "${at} + 1")
                list(APPEND fields ${at}:${owner_size})
                math(EXPR at "${at} + ${owner_size}")
            endforeach()
        endif()
        math(EXPR offset "${data} + ${length}")
    endwhile()
    set(${out} ${fields} PARENT_SCOPE)
endfunction()

# Sets the uid and gid of every member of the zip file to 0, in its central
# directory and in its local headers.
function(folder2pop_zip_owners_to_root zip)
    # The end of the central directory: the last 22 bytes, the archive
    # having no comment.
    file(SIZE ${zip} size)
    math(EXPR end "${size} - 22")
    folder2pop_zip_number(${zip} ${end} 4 signature)
    if(NOT signature EQUAL 0x06054b50)
        message(FATAL_ERROR "${zip}: no end of central directory where expected")
    endif()
    math(EXPR at "${end} + 10")
    folder2pop_zip_number(${zip} ${at} 2 members)
    math(EXPR at "${end} + 16")
    folder2pop_zip_number(${zip} ${at} 4 entry)
    set(fields)
    foreach(member RANGE 1 ${members})
        folder2pop_zip_number(${zip} ${entry} 4 signature)
        if(NOT signature EQUAL 0x02014b50)
            message(FATAL_ERROR "${zip}: no central directory entry at ${entry}")
        endif()
        foreach(field name:28:2 extra:30:2 comment:32:2 header:42:4)
            string(REPLACE ":" ";" field ${field})
            list(GET field 0 variable)
            list(GET field 1 offset)
            list(GET field 2 count)
            math(EXPR offset "${entry} + ${offset}")
            folder2pop_zip_number(${zip} ${offset} ${count} ${variable})
        endforeach()
        math(EXPR at "${entry} + 46 + ${name}")
        folder2pop_zip_owner_fields(${zip} ${at} ${extra} fields)
        math(EXPR entry "${at} + ${extra} + ${comment}")
        # The member's local header: its own name and extra fields.
        math(EXPR at "${header} + 26")
        folder2pop_zip_number(${zip} ${at} 2 name)
        math(EXPR at "${header} + 28")
        folder2pop_zip_number(${zip} ${at} 2 extra)
        math(EXPR at "${header} + 30 + ${name}")
        folder2pop_zip_owner_fields(${zip} ${at} ${extra} fields)
    endforeach()
    if(NOT fields)
        return()
    endif()
    find_program(SH_PROGRAM sh)
    find_program(DD_PROGRAM dd)
    if(NOT SH_PROGRAM OR NOT DD_PROGRAM)
        message(STATUS "sh or dd not found: the members of ${zip} carry the uid "
            "and gid of whoever made it")
        return()
    endif()
    # Each field: as many zero bytes as it is long, written over it.
    execute_process(
        COMMAND ${SH_PROGRAM} -c [[
zip=$1
shift
for field; do
    offset=${field%:*} length=${field#*:} zeros=
    while [ "$length" -gt 0 ]; do
        zeros="$zeros\000"
        length=$((length - 1))
    done
    printf "$zeros" | "$0" of="$zip" bs=1 seek="$offset" conv=notrunc || exit 1
done
]] ${DD_PROGRAM} ${zip} ${fields}
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Cannot set the owners of the members of ${zip}: ${errors}")
    endif()
endfunction()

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
        folder2pop_zip_owners_to_root(${package})
    endif()
endforeach()
