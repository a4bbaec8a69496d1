# Writes NEWS as a Debian changelog: each "Version X (date)" heading becomes
# the heading of an entry, the entry's items are kept line for line, and a
# trailer names the maintainer and the date of the version. Run by CMake in
# script mode, so that it needs no shell and no date program:
#   cmake -D NEWS=... -D MAINTAINER_FILE=... -D OUTPUT=... -P news_to_changelog.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/news_dates.cmake)

folder2pop_news_moments("${NEWS}" versions epochs moments)
string(REPLACE "|" ";" moments "${moments}")

file(READ "${NEWS}" news)
file(READ "${MAINTAINER_FILE}" maintainer)
string(STRIP "${maintainer}" maintainer)

set(changelog "")
set(version "")
set(date "")
set(blanks 0)  # blank lines met since the last text of an entry; -1 at its start
# Line by line, without making a list of the lines: a ";" or a "[" in the text
# would split or join list items.
string(LENGTH "${news}" remaining)
while(remaining GREATER 0)
    string(FIND "${news}" "\n" end)
    if(end EQUAL -1)
        set(line "${news}")
        set(news "")
    else()
        string(SUBSTRING "${news}" 0 ${end} line)
        math(EXPR next "${end} + 1")
        string(SUBSTRING "${news}" ${next} -1 news)
    endif()
    string(LENGTH "${news}" remaining)
    if(line MATCHES "^Version ([^ ]+) \\(([0-9]+) ([A-Za-z]+) ([0-9]+)\\)$")
        if(version)
            string(APPEND changelog "\n -- ${maintainer}  ${date}\n\n")
        endif()
        set(version "${CMAKE_MATCH_1}")
        list(FIND versions "${version}" index)
        list(GET moments ${index} date)
        string(APPEND changelog "folder2pop (${version}) unstable; urgency=medium\n\n")
        set(blanks -1)
    elseif(line MATCHES "^Version ")
        message(FATAL_ERROR "NEWS: no date in: ${line}")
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
if(NOT version)
    message(FATAL_ERROR "NEWS: no \"Version X (date)\" heading")
endif()
string(APPEND changelog "\n -- ${maintainer}  ${date}\n")
file(WRITE "${OUTPUT}" "${changelog}")
