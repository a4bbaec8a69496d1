# Run by cpack on the files staged for a package, before it makes the package
# of them (CPACK_PRE_BUILD_SCRIPTS).
#
# rpmbuild takes the time of each file as the staging gives it, lowering a
# later one to SOURCE_DATE_EPOCH but never raising an earlier one: every
# staged file and directory is given that time here, with touch -t (POSIX),
# in UTC. cpack's own archives take SOURCE_DATE_EPOCH for every member
# whatever the staging holds.
if(NOT CPACK_GENERATOR STREQUAL "RPM")
    return()
endif()
string(TIMESTAMP stamp "%Y%m%d%H%M.%S" UTC)  # SOURCE_DATE_EPOCH, as cpack_project.cmake sets it
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 touch -t ${stamp} ${staged}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot set the times of the staged files: ${errors}")
endif()
