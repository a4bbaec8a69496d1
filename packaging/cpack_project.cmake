# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE), so that
# the same sources give the same package, byte for byte, whoever makes it,
# wherever and whenever, under any umask and in any time zone.
#
# Every time in a package is SOURCE_DATE_EPOCH when it is set in cpack's
# environment, and otherwise the moment of the newest NEWS entry: the same
# from a git checkout and from a tarball. cpack's archives read it from the
# environment, which is set here for them.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    include(${CPACK_FOLDER2POP_PACKAGING_DIR}/../cmake/news_dates.cmake)
    folder2pop_news_moments(${CPACK_FOLDER2POP_NEWS} versions epochs moments)
    list(GET epochs 0 epoch)
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# What each package needs done to the package made: see cpack_made.cmake.
set(CPACK_POST_BUILD_SCRIPTS ${CPACK_FOLDER2POP_PACKAGING_DIR}/cpack_made.cmake)

if(CPACK_GENERATOR STREQUAL "ZIP")
    # A zip file gives each member's time in local time: UTC here.
    set(ENV{TZ} UTC0)
elseif(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_FOLDER2POP_CROSS_DEPENDS)
    include(${CPACK_FOLDER2POP_PACKAGING_DIR}/cross_depends.cmake)
endif()
