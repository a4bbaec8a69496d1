# Dates of NEWS, worked out by CMake alone (no date program takes part, so the
# build runs the same on every system): the entries' headings are
# "Version X.Y.Z (13 December 2026)".

# The moment of each version of NEWS, newest first: its date, at 00:00 UTC
# for the first version of that day, an hour later for each later version of
# the same day, so that the moments rise with the versions as a Debian
# changelog needs. Sets, in the caller's scope:
#   PREFIX_versions           the versions, in the order of NEWS
#   PREFIX_text               the whole text of NEWS
# and for each VERSION of them:
#   PREFIX_VERSION_weekday    "Sun"
#   PREFIX_VERSION_day        "13", two digits
#   PREFIX_VERSION_month      "Dec"
#   PREFIX_VERSION_year       "2026"
#   PREFIX_VERSION_epoch      seconds from 1970
#   PREFIX_VERSION_rfc2822    "Sun, 13 Dec 2026 01:00:00 +0000", as a Debian
#                             changelog gives it
# Fails on a heading without a date or with a month it does not know.
#
# NEWS itself is not read as a list: a ";" or a "[" in its text would split
# or join list items. folder2pop_take_line gives its lines one at a time.
function(folder2pop_read_news news prefix)
    # Read once; the headings are taken from the text (a heading holds no ";").
    file(READ "${news}" text)
    string(REGEX MATCHALL "(^|\n)Version [^\n]*" headings "${text}")
    list(TRANSFORM headings STRIP)
    if(NOT headings)
        message(FATAL_ERROR "${news}: no \"Version X (date)\" heading")
    endif()
    set(versions)
    set(dates)
    foreach(heading IN LISTS headings)
        if(NOT heading MATCHES "^Version ([^ ]+) \\(([0-9]+) ([A-Za-z]+) ([0-9]+)\\)$")
            message(FATAL_ERROR "NEWS: no date in: ${heading}")
        endif()
        list(APPEND versions ${CMAKE_MATCH_1})
        list(APPEND dates "${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4}")
    endforeach()
    set(months January February March April May June July August September October
        November December)
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    list(LENGTH dates count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        list(GET versions ${i} version)
        list(GET dates ${i} date)
        # The older versions of the same day, below this one.
        set(hour 0)
        if(i LESS last)
            math(EXPR first_older "${i} + 1")
            foreach(j RANGE ${first_older} ${last})
                list(GET dates ${j} other)
                if(other STREQUAL date)
                    math(EXPR hour "${hour} + 1")
                endif()
            endforeach()
        endif()
        string(REPLACE " " ";" date "${date}")
        list(GET date 0 day)
        list(GET date 1 month_name)
        list(GET date 2 year)
        list(FIND months "${month_name}" month_index)
        if(month_index LESS 0)
            message(FATAL_ERROR "NEWS: not a month: ${month_name}")
        endif()
        # Days from 1 March of year 0, as a calendar counts them, less those
        # to 1 January 1970.
        math(EXPR month "${month_index} + 1")
        set(y ${year})
        if(month LESS_EQUAL 2)
            math(EXPR y "${year} - 1")
        endif()
        math(EXPR era "${y} / 400")
        math(EXPR year_of_era "${y} - ${era} * 400")
        math(EXPR shifted_month "(${month} + 9) % 12")
        math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
        math(EXPR day_of_era
            "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
        math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
        math(EXPR epoch "${days} * 86400 + ${hour} * 3600")
        # 1 January 1970 was a Thursday.
        math(EXPR weekday_index "(${days} + 4) % 7")
        list(GET weekdays ${weekday_index} weekday)
        string(SUBSTRING "${month_name}" 0 3 month_short)
        if(day LESS 10)
            set(day "0${day}")
        endif()
        if(hour LESS 10)
            set(hour "0${hour}")
        endif()
        set(name ${prefix}_${version})
        set(${name}_weekday ${weekday} PARENT_SCOPE)
        set(${name}_day ${day} PARENT_SCOPE)
        set(${name}_month ${month_short} PARENT_SCOPE)
        set(${name}_year ${year} PARENT_SCOPE)
        set(${name}_epoch ${epoch} PARENT_SCOPE)
        set(${name}_rfc2822 "${weekday}, ${day} ${month_short} ${year} ${hour}:00:00 +0000"
            PARENT_SCOPE)
    endforeach()
    set(${prefix}_versions ${versions} PARENT_SCOPE)
    set(${prefix}_text "${text}" PARENT_SCOPE)
endfunction()

# Takes the first line of the text in the variable text_variable, without its
# line end, into line_variable, and leaves the rest in text_variable.
function(folder2pop_take_line text_variable line_variable)
    string(FIND "${${text_variable}}" "\n" end)
    if(end EQUAL -1)
        set(${line_variable} "${${text_variable}}" PARENT_SCOPE)
        set(${text_variable} "" PARENT_SCOPE)
        return()
    endif()
    string(SUBSTRING "${${text_variable}}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${${text_variable}}" ${next} -1 rest)
    set(${line_variable} "${line}" PARENT_SCOPE)
    set(${text_variable} "${rest}" PARENT_SCOPE)
endfunction()
