# Read by cpack at the end of CPackConfig.cmake (CPACK_PROPERTIES_FILE),
# before it makes the packages of CPACK_GENERATOR: the .deb is left out where
# dpkg-shlibdeps is not on the PATH. It works out the .deb's Depends, the
# packages of the libraries the programs need; without it cpack would make a
# .deb that names none. A `cpack -G DEB` there stops with the same reason
# (cpack_project.cmake).
cmake_policy(VERSION 3.25)
if("DEB" IN_LIST CPACK_GENERATOR)
    find_program(FOLDER2POP_DPKG_SHLIBDEPS dpkg-shlibdeps NO_CACHE NO_CMAKE_SYSTEM_PATH)
    if(NOT FOLDER2POP_DPKG_SHLIBDEPS)
        string(CONCAT CPACK_FOLDER2POP_NO_DEB "dpkg-shlibdeps, which names in its Depends "
            "the packages of the libraries the programs need, is not on the PATH "
            "(Debian: dpkg-dev)")
        list(REMOVE_ITEM CPACK_GENERATOR DEB)
        message(STATUS "No .deb: ${CPACK_FOLDER2POP_NO_DEB}")
    endif()
endif()
if(CPACK_FOLDER2POP_NO_RPM)
    message(STATUS "No .rpm: ${CPACK_FOLDER2POP_NO_RPM}")
endif()
