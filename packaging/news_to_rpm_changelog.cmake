# Writes NEWS as the %changelog of the .rpm: for each version, newest first,
#   * Sun Dec 13 2026 NAME <mail> - 1.3.0-1
# the version with the package's release, RELEASE, after it, as rpmlint
# wants,
#   - an item of NEWS,
#     its lines as NEWS breaks them
# Run by CMake in script mode, as news_to_changelog.cmake is:
#   cmake -D NEWS=... -D MAINTAINER_FILE=... -D RELEASE=1 -D OUTPUT=...
#       -P news_to_rpm_changelog.cmake
include(${CMAKE_CURRENT_LIST_DIR}/changelog_start.cmake)
if(NOT RELEASE)
    message(FATAL_ERROR "No RELEASE given: the release of the package, as 1")
endif()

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
        set(date news_${version})
        string(APPEND changelog "* ${${date}_weekday} ${${date}_month} ${${date}_day} "
            "${${date}_year} ${maintainer} - ${version}-${RELEASE}\n")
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
