# The documents of the Debian package: /usr/share/doc/folder2pop/copyright, the
# licence in Debian's machine-readable format, and changelog.gz, the NEWS in the
# format of a Debian changelog, the maintainer in the trailer of each entry.

# copyright: the holder and the terms as LICENSE states them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder_line "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" terms_start)
if(NOT holder OR terms_start EQUAL -1)
    message(FATAL_ERROR "LICENSE names no holder or holds no MIT terms")
endif()
string(SUBSTRING "${licence}" ${terms_start} -1 terms)
string(STRIP "${terms}" terms)
# Continuation lines start with a blank; an empty line is written " .".
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(CONFIGURE OUTPUT copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: folder2pop

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE)

# changelog.gz, made again whenever NEWS or the maintainer changes, by CMake
# itself in script mode: no shell or date program of the system takes part.
find_program(GZIP_PROGRAM gzip REQUIRED)
file(CONFIGURE OUTPUT maintainer CONTENT "${FOLDER2POP_PACKAGE_CONTACT}\n")
add_custom_command(OUTPUT changelog.gz
    COMMAND ${CMAKE_COMMAND} -D NEWS=${PROJECT_SOURCE_DIR}/NEWS
        -D MAINTAINER_FILE=${CMAKE_CURRENT_BINARY_DIR}/maintainer -D OUTPUT=changelog
        -P ${CMAKE_CURRENT_SOURCE_DIR}/news_to_changelog.cmake
    COMMAND ${GZIP_PROGRAM} -9nf changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${CMAKE_CURRENT_SOURCE_DIR}/news_to_changelog.cmake
        ${CMAKE_CURRENT_SOURCE_DIR}/changelog_start.cmake
        ${PROJECT_SOURCE_DIR}/cmake/news_dates.cmake ${CMAKE_CURRENT_BINARY_DIR}/maintainer
    VERBATIM)
add_custom_target(folder2pop_changelog ALL DEPENDS changelog.gz)
