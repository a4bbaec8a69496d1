# The %changelog of the .rpm, the NEWS as news_to_rpm_changelog.cmake writes
# it, the maintainer in the heading of each entry and the package's release
# after each version; made again whenever NEWS, the maintainer or the release
# changes, by CMake itself in script mode. The maintainer file is
# debian_docs.cmake's.
file(CONFIGURE OUTPUT rpm_release CONTENT "${CPACK_RPM_PACKAGE_RELEASE}\n")
add_custom_command(OUTPUT rpm_changelog
    COMMAND ${CMAKE_COMMAND} -D NEWS=${PROJECT_SOURCE_DIR}/NEWS
        -D MAINTAINER_FILE=${CMAKE_CURRENT_BINARY_DIR}/maintainer
        -D RELEASE=${CPACK_RPM_PACKAGE_RELEASE}
        -D OUTPUT=${CMAKE_CURRENT_BINARY_DIR}/rpm_changelog
        -P ${CMAKE_CURRENT_SOURCE_DIR}/news_to_rpm_changelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${CMAKE_CURRENT_SOURCE_DIR}/news_to_rpm_changelog.cmake
        ${CMAKE_CURRENT_SOURCE_DIR}/changelog_start.cmake
        ${PROJECT_SOURCE_DIR}/cmake/news_dates.cmake ${CMAKE_CURRENT_BINARY_DIR}/maintainer
        ${CMAKE_CURRENT_BINARY_DIR}/rpm_release
    VERBATIM)
add_custom_target(folder2pop_rpm_changelog ALL DEPENDS rpm_changelog)
