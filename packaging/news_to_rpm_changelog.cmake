# Writes NEWS as the %changelog of the .rpm: for each version, newest first,
#   * Sun Dec 13 2026 NAME <mail> - 1.3.0
#   - an item of NEWS,
#     its lines as NEWS breaks them
# Run by CMake in script mode, as news_to_changelog.cmake is:
#   cmake -D NEWS=... -D MAINTAINER_FILE=... -D OUTPUT=... -P news_to_rpm_changelog.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/news_dates.cmake)

folder2pop_news_moments("${NEWS}" versions epochs moments)

file(READ "${NEWS}" news)
file(READ "${MAINTAINER_FILE}" maintainer)
string(STRIP "${maintainer}" maintainer)

set(changelog "")
set(version "")
set(item "")  # the item being gathered
# Ends the item being gathered. rpmbuild expands macros in the changelog, so
# a "%" of the text is written "%%".
macro(end_item)
    if(NOT item STREQUAL "")
        string(REPLACE "%" "%%" item "${item}")
        string(APPEND changelog "- ${item}\n")
        set(item "")
    endif()
endmacro()

while(NOT news STREQUAL "")
    folder2pop_take_line(news line)
    if(line MATCHES "^Version ([^ ]+) \\(")
        end_item()
        if(version)
            string(APPEND changelog "\n")
        endif()
        set(version "${CMAKE_MATCH_1}")
        list(FIND versions "${version}" index)
        list(GET moments ${index} moment)
        # "Sun, 13 Dec 2026 01:00:00 +0000" becomes "Sun Dec 13 2026".
        if(NOT moment MATCHES "^([A-Za-z]+), ([0-9]+) ([A-Za-z]+) ([0-9]+) ")
            message(FATAL_ERROR "Not a date: ${moment}")
        endif()
        string(APPEND changelog "* ${CMAKE_MATCH_1} ${CMAKE_MATCH_3} ${CMAKE_MATCH_2} "
            "${CMAKE_MATCH_4} ${maintainer} - ${version}\n")
    elseif(NOT version)
        # The lines before the first version.
    elseif(line MATCHES "^ *\\* (.*)$")
        end_item()
        set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ +([^ ].*)$" AND NOT item STREQUAL "")
        string(APPEND item "\n  ${CMAKE_MATCH_1}")
    else()
        end_item()
    endif()
endwhile()
end_item()
file(WRITE "${OUTPUT}" "${changelog}")
