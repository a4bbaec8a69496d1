#!/usr/bin/env bash
# README's build and install, from a fresh clone, run no program but CMake (and
# the uname it starts), the compiler and its tools (ar and ranlib among them),
# the build tool, sh and gzip, as on a stock BSD or Mac: no bash, no date, no
# other tool that only some systems have. Every
# program they start is traced (strace -f -e trace=execve) and checked
# against that list.
# Usage: check_build_tools.sh REPOSITORY SCRATCH_PARENT
source "$(dirname "$0")/lib.sh"
repository=$1
need strace strace
need git git
make_scratch "$2"

# What may run, by file name: CMake (uname is how it tells the system it runs
# on), the build tool, the compiler driver and the programs it runs, ar and
# ranlib (which make the static libraries), sh, gzip, and what README's
# command line itself names (mkdir, and the program it built).
allowed='^(cmake|uname|make|gmake|sh|dash|c\+\+|g\+\+|g\+\+-[0-9]+|cc|gcc|gcc-[0-9]+|clang\+\+|clang|clang-[0-9]+|cc1plus|cc1|as|ld|ld\.bfd|ld\.gold|ld\.lld|collect2|lto-wrapper|ar|ranlib|gzip|mkdir|folder2pop)$'

git clone -q "$repository" "$scratch/clone"
cd "$scratch/clone"
# As README gives them: build and convert the sample, then install.
strace -f -qq -e trace=execve -o "$scratch/trace" \
    sh -c 'mkdir -p out && cmake --workflow --preset release >build.log 2>&1 &&
           build/release/folder2pop examples/Inbox out 2>/dev/null &&
           cmake --install build/release --prefix "$1" >install.log 2>&1' \
    - "$scratch/prefix" ||
    fail "README's build and install failed: $(tail -n 20 build.log install.log 2>/dev/null)"
[ -s "$scratch/prefix/share/doc/folder2pop/changelog.gz" ] ||
    fail "the install made no changelog.gz"

# The programs started: each execve that succeeded.
sed -n 's/^[0-9]* *execve("\([^"]*\)".* = 0$/\1/p' "$scratch/trace" |
    sed 's|.*/||' | sort -u >"$scratch/started"
[ -s "$scratch/started" ] || fail "the trace shows no program started"
unexpected=$(grep -Ev "$allowed" "$scratch/started" || true)
[ -z "$unexpected" ] ||
    fail "README's build and install ran more than CMake, uname, the compiler, ar, ranlib, make, sh and gzip:" \
        $unexpected
echo "started: $(tr '\n' ' ' <"$scratch/started")"
