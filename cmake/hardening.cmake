# FOLDER2POP_HARDENED: the program hardened as Debian builds its packages, with
# the protections the target has. Everywhere: fortified functions, the stack
# protector, stack clash protection, a position-independent executable,
# read-only relocations and immediate binding. Control-flow protection by
# target: -fcf-protection on x86 (CET), -mbranch-protection=standard on arm64
# (PAC and BTI); other processors have no such flag. Each flag is added only
# when the compiler (or the linker) takes it, so the same presets build on any
# processor; tests/install/check_hardening.sh checks what each one must have,
# in the flags that a build with debug information records.
# Whoever builds with flags of their own (dpkg-buildflags, say) leaves this off.
option(FOLDER2POP_HARDENED "Harden the program as Debian builds its packages" OFF)
if(NOT FOLDER2POP_HARDENED)
    return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Position-independent code; CMakeLists.txt then links a position-independent
# executable once the linker is known to take -pie.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Fortified functions at level 2 at least. A higher level that the flags given
# (CXXFLAGS, CMAKE_CXX_FLAGS) or the compiler itself already set is kept: the
# check compiles with those flags, optimised as the build is, since compilers
# that define _FORTIFY_SOURCE themselves do so only when optimising. Otherwise
# -U first: a second definition with another value is a warning.
include(CheckCXXSourceCompiles)
# Checked at every configuration, so that flags changed since count.
unset(FOLDER2POP_FORTIFIED_ALREADY CACHE)
set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
check_cxx_source_compiles([[
#if !defined(_FORTIFY_SOURCE) || _FORTIFY_SOURCE < 2
#error "not fortified at level 2 or more"
#endif
int main() { return 0; }
]] FOLDER2POP_FORTIFIED_ALREADY)
unset(CMAKE_TRY_COMPILE_CONFIGURATION)
if(FOLDER2POP_FORTIFIED_ALREADY)
    set(hardening_flags)
    message(STATUS "Hardened: _FORTIFY_SOURCE is 2 or more already, and kept")
else()
    set(hardening_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()
# A flag for another processor is an error to some compilers and an unused
# argument to others: -Werror makes both a failed check.
set(CMAKE_REQUIRED_FLAGS -Werror)
# Adds the flag to hardening_flags when the compiler takes it; the variable
# named by taken then says so.
macro(add_flag_if_taken flag)
    string(MAKE_C_IDENTIFIER "FOLDER2POP_COMPILER_TAKES${flag}" taken)
    check_cxx_compiler_flag(${flag} ${taken})
    if(${taken})
        list(APPEND hardening_flags ${flag})
    endif()
endmacro()
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection
        -mbranch-protection=standard)
    add_flag_if_taken(${flag})
endforeach()
# The flags go into the debug information, for check_hardening.sh to check
# each compilation unit: gcc records them by default, clang only when asked
# (-grecord-command-line, which gcc does not know by that name). Without -g
# they are recorded nowhere, and the flag does nothing.
foreach(flag -grecord-command-line -grecord-gcc-switches)
    add_flag_if_taken(${flag})
    if(${taken})
        break()
    endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
add_compile_options(${hardening_flags})

set(hardening_link_flags)
foreach(flag -Wl,-z,relro -Wl,-z,now)
    string(MAKE_C_IDENTIFIER "FOLDER2POP_LINKER_TAKES${flag}" taken)
    check_linker_flag(CXX ${flag} ${taken})
    if(${taken})
        list(APPEND hardening_link_flags ${flag})
    endif()
endforeach()
add_link_options(${hardening_link_flags})

list(JOIN hardening_flags " " shown)
list(JOIN hardening_link_flags " " shown_link)
message(STATUS "Hardened: compiled with ${shown}, linked with ${shown_link}")
