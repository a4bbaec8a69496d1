#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives exactly the two programs, their
# manual pages, the copyright file and the changelog; the installed folder2pop
# converts the example folder, and folder2pop-tree a tree that holds it; each
# installed page is the build's, compressed. It needs no more than the build
# does (CMake and gzip); where man is installed, man finds each page under the
# prefix too.
# Usage: check_install.sh CMAKE BUILD_TREE FOLDER VERSION SCRATCH_PARENT
#        PRINT_BANNER [EMULATOR...]
source "$(dirname "$0")/lib.sh"
cmake=$1 build=$2 folder=$3 version=$4 print_banner=$6
emulator=(${7+"${@:7}"})
make_scratch "$5"

prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"
installed=$(cd "$prefix" && find . ! -type d | sort)
[ "$installed" = "./bin/folder2pop
./bin/folder2pop-tree
./share/doc/folder2pop/changelog.gz
./share/doc/folder2pop/copyright
./share/man/man1/folder2pop-tree.1.gz
./share/man/man1/folder2pop.1.gz" ] ||
    fail "installed files: $installed"
for program in folder2pop folder2pop-tree; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

check_converts_folder "$prefix/bin/folder2pop" "$folder" "$print_banner"
check_converts_tree "$prefix/bin/folder2pop-tree" "$folder" "$version"

# Each installed page is the page the build made, which names the version.
for program in folder2pop folder2pop-tree; do
    gzip -dc "$prefix/share/man/man1/$program.1.gz" >"$scratch/$program.1" ||
        fail "share/man/man1/$program.1.gz is no gzip file"
    cmp -s "$scratch/$program.1" "$build/docs/$program.1" ||
        fail "the installed page of $program is not $build/docs/$program.1"
    grep -qF "folder2pop $version" "$scratch/$program.1" ||
        fail "the installed page of $program does not name version $version"
done

# man finds each page under the prefix by name and shows the version.
if ! command -v man >/dev/null; then
    echo "NOTE: man is missing (Debian: man-db): the pages not looked up with man"
    exit 0
fi
for program in folder2pop folder2pop-tree; do
    found=$(man -M "$prefix/share/man" -w "$program" 2>&1) ||
        fail "man does not find $program under $prefix: $found"
    [ "$found" = "$prefix/share/man/man1/$program.1.gz" ] || fail "man found $found"
    man -M "$prefix/share/man" "$program" 2>/dev/null | grep -F "folder2pop $version" >/dev/null ||
        fail "the installed page of $program does not name version $version"
done
