# Dates of NEWS, worked out by CMake alone (no date program takes part, so the
# build runs the same on every system): the entries' headings are
# "Version X.Y.Z (13 December 2026)".

# Sets out_epoch to the seconds from 1970 to 00:00 UTC of the date, and
# out_rfc2822 to the date as a Debian changelog gives it
# ("Sun, 13 Dec 2026 00:00:00 +0000"). Fails on a month it does not know.
function(folder2pop_date day month_name year out_epoch out_rfc2822)
    set(months January February March April May June July August September October
        November December)
    list(FIND months "${month_name}" month_index)
    if(month_index LESS 0)
        message(FATAL_ERROR "Not a month: ${month_name}")
    endif()
    # Days from 1 March of year 0, as a calendar counts them, less those to
    # 1 January 1970.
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
    math(EXPR epoch "${days} * 86400")
    # 1 January 1970 was a Thursday.
    math(EXPR weekday_index "(${days} + 4) % 7")
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    list(GET weekdays ${weekday_index} weekday)
    string(SUBSTRING "${month_name}" 0 3 month_short)
    set(day_padded ${day})
    if(day LESS 10)
        set(day_padded "0${day}")
    endif()
    set(${out_epoch} ${epoch} PARENT_SCOPE)
    set(${out_rfc2822} "${weekday}, ${day_padded} ${month_short} ${year} 00:00:00 +0000"
        PARENT_SCOPE)
endfunction()

# Sets out_epoch to the seconds from 1970 to the date of the newest entry of
# the NEWS file.
function(folder2pop_newest_news_epoch news out_epoch)
    file(STRINGS "${news}" headings REGEX "^Version [^ ]+ \\([0-9]+ [A-Za-z]+ [0-9]+\\)$")
    if(NOT headings)
        message(FATAL_ERROR "${news}: no \"Version X (date)\" heading")
    endif()
    list(GET headings 0 newest)
    string(REGEX MATCH "\\(([0-9]+) ([A-Za-z]+) ([0-9]+)\\)$" date "${newest}")
    folder2pop_date(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} epoch rfc2822)
    set(${out_epoch} ${epoch} PARENT_SCOPE)
endfunction()
