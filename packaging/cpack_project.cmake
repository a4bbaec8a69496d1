# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE), so that
# the same sources give the same package, byte for byte, whoever makes it,
# wherever and whenever, under any umask and in any time zone.
#
# Every time in a package is SOURCE_DATE_EPOCH when it is set in cpack's
# environment, and otherwise the moment of the newest NEWS entry: the same
# from a git checkout and from a tarball. cpack's archives (the .deb, the
# .zip) and rpmbuild read it from the environment, which is set here for them.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    include(${CPACK_FOLDER2POP_PACKAGING_DIR}/../cmake/news_dates.cmake)
    folder2pop_read_news(${CPACK_FOLDER2POP_NEWS} news)
    list(GET news_versions 0 newest)
    set(ENV{SOURCE_DATE_EPOCH} ${news_${newest}_epoch})
endif()

# rpmbuild takes no path with a space, and CPack's RPM generator refuses to
# work in one. Where the directory cpack makes the packages in has one, the
# .rpm is made through a symbolic link to that directory from the temporary
# directory (TMPDIR, or else /tmp), named after it; the package lands where
# it always does. The .deb, which cpack makes after the .rpm, removes the
# link.
if(CPACK_PACKAGE_DIRECTORY MATCHES " ")
    set(temporary "$ENV{TMPDIR}")
    if(NOT IS_DIRECTORY "${temporary}" OR temporary MATCHES " ")
        set(temporary /tmp)
    endif()
    string(SHA256 link "${CPACK_PACKAGE_DIRECTORY}")
    string(SUBSTRING ${link} 0 16 link)
    set(link ${temporary}/folder2pop-rpm-${link})
    if(CPACK_GENERATOR STREQUAL "RPM")
        file(CREATE_LINK "${CPACK_PACKAGE_DIRECTORY}" ${link} SYMBOLIC RESULT status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "rpmbuild takes no path with a space, such as "
                "${CPACK_PACKAGE_DIRECTORY}, and the link ${link} to it cannot be made: "
                "${status}")
        endif()
        set(CPACK_OUTPUT_FILE_PREFIX "${CPACK_PACKAGE_DIRECTORY}")
        set(CPACK_PACKAGE_DIRECTORY ${link})
    elseif(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} target)
        if(target STREQUAL CPACK_PACKAGE_DIRECTORY)
            file(REMOVE ${link})
        endif()
    endif()
endif()

# What each package needs done to the files staged for it, or to the package
# made of them: see cpack_staged.cmake and cpack_made.cmake.
set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_FOLDER2POP_PACKAGING_DIR}/cpack_staged.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CPACK_FOLDER2POP_PACKAGING_DIR}/cpack_made.cmake)

if(CPACK_GENERATOR STREQUAL "ZIP")
    # A zip file gives each member's time in local time: UTC here.
    set(ENV{TZ} UTC0)
elseif(CPACK_GENERATOR STREQUAL "DEB")
    # Asked for by name (cpack -G DEB) where cpack_generators.cmake leaves
    # it out.
    if(CPACK_FOLDER2POP_NO_DEB)
        message(FATAL_ERROR "No .deb: ${CPACK_FOLDER2POP_NO_DEB}")
    endif()
    if(CPACK_FOLDER2POP_CROSS_DEPENDS)
        include(${CPACK_FOLDER2POP_PACKAGING_DIR}/cross_depends.cmake)
    endif()
endif()
