#!/usr/bin/env bash
# cpack makes one .deb holding exactly the two programs, their manual pages,
# the copyright file and the changelog, with the project's version, described
# as both; unpacked with dpkg -x, folder2pop converts the example folder and
# folder2pop-tree a tree that holds it, and the documents say what LICENSE and
# NEWS say. The package names the architecture of the machine code
# it holds: a cross build's, the target's.
# Usage: check_deb_package.sh CPACK BUILD_TREE FOLDER VERSION SCRATCH_PARENT
#        SOURCE_TREE PRINT_BANNER [EMULATOR...]
source "$(dirname "$0")/lib.sh"
cpack=$1 build=$2 folder=$3 version=$4 source=$6 print_banner=$7
emulator=(${8+"${@:8}"})
# dpkg's tools, which systems other than Debian lack, and the others a
# stock system may lack: without any of them, skipped.
want dpkg-deb dpkg
want dpkg-shlibdeps dpkg-dev
want file file
want readelf binutils
want groff groff-base
make_scratch "$5"

# The Debian architecture of a program, from its ELF header; that of the
# machine the tests run on for processors not named here.
debian_architecture()  # program
{
    local header
    header=$(readelf -h "$1") || fail "readelf cannot read $1"
    field() { sed -n "s/^ *$1: *//p" <<<"$header"; }
    case "$(field Class) $(field Machine)" in
        "ELF64 Advanced Micro Devices X86-64") echo amd64 ;;
        "ELF32 Intel 80386") echo i386 ;;
        "ELF64 AArch64") echo arm64 ;;
        "ELF32 ARM")
            if [[ $(field Flags) == *hard-float* ]]; then echo armhf; else echo armel; fi ;;
        "ELF64 IBM S/390") echo s390x ;;
        "ELF64 PowerPC64")
            if [[ $(field Data) == *little* ]]; then echo ppc64el; else echo ppc64; fi ;;
        "ELF64 RISC-V") echo riscv64 ;;
        *) dpkg --print-architecture ;;
    esac
}

make_package "$cpack" "$build" DEB
deb=$package
root=$scratch/root
dpkg -x "$deb" "$root"
arch=$(debian_architecture "$root/usr/bin/folder2pop")
[ "$(basename "$deb")" = "folder2pop_${version}_$arch.deb" ] ||
    fail "the package is named $(basename "$deb")"

for field in Package:folder2pop Version:$version Architecture:$arch; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "${field%%:*} is $value, not ${field#*:}"
done
# Depends names packages of the package's own architecture, libc6 among them:
# no package of a multilib (libc6-i386, lib32stdc++6) or of a cross toolchain
# (libgcc-s1-i386-cross), and no architecture qualifier.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
grep -qx libc6 <<<"$names" || fail "Depends lacks libc6: $depends"
! grep -qE ':|-cross$|^lib(32|64|x32)|^libc6-' <<<"$names" ||
    fail "Depends names packages of another architecture: $depends"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)
expected='-rw-r--r-- root/root ./usr/share/doc/folder2pop/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/folder2pop/copyright
-rw-r--r-- root/root ./usr/share/man/man1/folder2pop-tree.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/folder2pop.1.gz
-rwxr-xr-x root/root ./usr/bin/folder2pop
-rwxr-xr-x root/root ./usr/bin/folder2pop-tree'
[ "$contents" = "$expected" ] || fail "the package holds: $contents"
# The description tells of both programs.
description=$(dpkg-deb -f "$deb" Description)
for program in folder2pop folder2pop-tree; do
    grep -qE "^ $program " <<<"$description" ||
        fail "the description does not tell of $program: $description"
done

check_converts_folder "$root/usr/bin/folder2pop" "$folder" "$print_banner"
check_converts_tree "$root/usr/bin/folder2pop-tree" "$folder" "$version"

# Compressed as gzip -9n does it: best compression, no file name, no time.
doc=$root/usr/share/doc/folder2pop
man1=$root/usr/share/man/man1
for compressed in "$man1/folder2pop.1.gz" "$man1/folder2pop-tree.1.gz" "$doc/changelog.gz"; do
    kind=$(file -b "$compressed")
    [[ $kind == *"max compression"* && $kind != *was* && $kind != *"last modified"* ]] ||
        fail "$compressed is not compressed as by gzip -9n: $kind"
done
for page in "$man1/folder2pop.1.gz" "$man1/folder2pop-tree.1.gz"; do
    gzip -dc "$page" | groff -mandoc -Tascii -P-cbou | grep -F "folder2pop $version" >/dev/null ||
        fail "the packaged page $(basename "$page") does not name version $version"
done

# The changelog opens with this version, so NEWS has an entry for it.
first=$(gzip -dc "$doc/changelog.gz" | head -n 1)
[ "$first" = "folder2pop ($version) unstable; urgency=medium" ] ||
    fail "the changelog begins: $first"
# The copyright file holds the licence's terms word for word.
diff <(sed '1,/^License: Expat$/d; s/^ //; s/^\.$//' "$doc/copyright") \
     <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") >/dev/null ||
    fail "the copyright file does not hold the terms of LICENSE: $(cat "$doc/copyright")"
grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")" "$doc/copyright" ||
    fail "the copyright file does not name the holder of LICENSE"
