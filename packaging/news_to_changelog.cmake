# Writes NEWS as a Debian changelog: each "Version X (date)" heading becomes
# the heading of an entry, the entry's items are kept line for line, and a
# trailer names the maintainer and the date of the version. Run by CMake in
# script mode, so that it needs no shell and no date program:
#   cmake -D NEWS=... -D MAINTAINER_FILE=... -D OUTPUT=... -P news_to_changelog.cmake
include(${CMAKE_CURRENT_LIST_DIR}/changelog_start.cmake)

set(changelog "")
set(version "")
set(blanks 0)  # blank lines met since the last text of an entry; -1 at its start
while(NOT news STREQUAL "")
    folder2pop_take_line(news line)
    if(line MATCHES "^Version ([^ ]+) \\(")
        if(version)
            string(APPEND changelog "\n -- ${maintainer}  ${news_${version}_rfc2822}\n\n")
        endif()
        set(version "${CMAKE_MATCH_1}")
        string(APPEND changelog "folder2pop (${version}) unstable; urgency=medium\n\n")
        set(blanks -1)
    elseif(NOT version)
        # The lines before the first version.
    elseif(line STREQUAL "")
        if(blanks GREATER_EQUAL 0)
            math(EXPR blanks "${blanks} + 1")
        endif()
    else()
        # Blank lines inside an entry are kept, those at its ends dropped.
        while(blanks GREATER 0)
            string(APPEND changelog "\n")
            math(EXPR blanks "${blanks} - 1")
        endwhile()
        string(APPEND changelog "${line}\n")
        set(blanks 0)
    endif()
endwhile()
string(APPEND changelog "\n -- ${maintainer}  ${news_${version}_rfc2822}\n")
file(WRITE "${OUTPUT}" "${changelog}")
