# A 64-bit time_t, so that the clock reads right past 2038, and 64-bit file
# offsets, so that a folder over 2 GiB is read to its end. 64-bit systems have
# both; the C library of a 32-bit glibc system (i386, armhf) has them only when
# asked, with _TIME_BITS=64, which itself needs _FILE_OFFSET_BITS=64. They are
# asked for only where the compiler's defaults and CMAKE_CXX_FLAGS lack them,
# for every target, GoogleTest's included, so that all agree on the sizes.
# Windows keeps the sizes of its own C library: the program reaches files and
# the clock there through the Windows API.
if(WIN32)
    return()
endif()

include(CheckCXXSourceCompiles)
set(sizes_check [=[
#include <ctime>
#include <sys/types.h>
static_assert(sizeof(time_t) >= 8 && sizeof(off_t) >= 8, "32-bit time_t or off_t");
int main() { return 0; }
]=])
check_cxx_source_compiles("${sizes_check}" FOLDER2POP_64_BIT_TIME_AND_OFFSETS)
if(NOT FOLDER2POP_64_BIT_TIME_AND_OFFSETS)
    set(large_definitions _FILE_OFFSET_BITS=64 _TIME_BITS=64)
    list(TRANSFORM large_definitions PREPEND -D OUTPUT_VARIABLE CMAKE_REQUIRED_DEFINITIONS)
    check_cxx_source_compiles("${sizes_check}" FOLDER2POP_64_BIT_TIME_AND_OFFSETS_ASKED)
    unset(CMAKE_REQUIRED_DEFINITIONS)
    if(NOT FOLDER2POP_64_BIT_TIME_AND_OFFSETS_ASKED)
        message(FATAL_ERROR
            "The C library has no 64-bit time_t and off_t, even with -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
    endif()
    add_compile_definitions(${large_definitions})
endif()
