# folder2pop.exe: the wide entry (wmain, hence -municode) and a resource script,
# compiled by windres, with the version information and the application
# manifest. Both take their version numbers from the project's one version.
enable_language(RC)

# 1.0.0 becomes 1,0,0,0 for the resource script and 1.0.0.0 for the manifest.
string(REPLACE "." ";" version_parts "${PROJECT_VERSION}")
list(APPEND version_parts 0 0 0)
list(SUBLIST version_parts 0 4 version_parts)
list(JOIN version_parts "," FOLDER2POP_VERSION_NUMBERS)
list(JOIN version_parts "." FOLDER2POP_VERSION_DOTTED)

set(manifest ${CMAKE_CURRENT_BINARY_DIR}/folder2pop.exe.manifest)
set(resources ${CMAKE_CURRENT_BINARY_DIR}/folder2pop.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/folder2pop.exe.manifest.in ${manifest} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/folder2pop.rc.in ${resources} @ONLY)
set_source_files_properties(${resources} PROPERTIES OBJECT_DEPENDS ${manifest})

add_executable(folder2pop ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${resources})
target_link_options(folder2pop PRIVATE -municode)
