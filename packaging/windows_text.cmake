# Writes a text file of the source tree as Windows programs expect one: every
# line ending in CR LF, and "@VERSION@" replaced by the version when VERSION
# is given. Run by CMake in script mode:
#   cmake -D INPUT=... -D OUTPUT=... [-D VERSION=...] -P windows_text.cmake
cmake_policy(VERSION 3.25)  # "@VERSION@" is text, not a variable
file(READ "${INPUT}" text)
if(DEFINED VERSION)
    string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
