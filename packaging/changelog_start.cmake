# What both changelog writers, news_to_changelog.cmake and
# news_to_rpm_changelog.cmake, start from: NEWS with the date of each version
# (cmake/news_dates.cmake), its text in `news` and its dates in news_*, and
# the maintainer, from the file MAINTAINER_FILE, in `maintainer`.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/news_dates.cmake)

folder2pop_read_news("${NEWS}" news)
set(news "${news_text}")
file(READ "${MAINTAINER_FILE}" maintainer)
string(STRIP "${maintainer}" maintainer)
