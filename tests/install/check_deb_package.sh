#!/usr/bin/env bash
# cpack makes one .deb holding exactly the program, its manual page, the
# copyright file and the changelog, with the project's version; unpacked with
# dpkg -x, the program converts the example folder, and the documents say what
# LICENSE and NEWS say.
source "$(dirname "$0")/lib.sh"
cpack=$1 build=$2 folder=$3 version=$4 source=$6 print_banner=$7
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need file file
make_scratch "$5"

make_package "$cpack" "$build" DEB
deb=$package
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "folder2pop_${version}_$arch.deb" ] ||
    fail "the package is named $(basename "$deb")"

for field in Package:folder2pop Version:$version Architecture:$arch; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "${field%%:*} is $value, not ${field#*:}"
done
dpkg-deb -f "$deb" Depends | grep -q '\blibc6\b' ||
    fail "Depends lacks libc6: $(dpkg-deb -f "$deb" Depends)"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)
expected='-rw-r--r-- root/root ./usr/share/doc/folder2pop/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/folder2pop/copyright
-rw-r--r-- root/root ./usr/share/man/man1/folder2pop.1.gz
-rwxr-xr-x root/root ./usr/bin/folder2pop'
[ "$contents" = "$expected" ] || fail "the package holds: $contents"

root=$scratch/root
dpkg -x "$deb" "$root"
check_converts_folder "$root/usr/bin/folder2pop" "$folder" "$print_banner"

# Compressed as gzip -9n does it: best compression, no file name, no time.
doc=$root/usr/share/doc/folder2pop
for compressed in "$root/usr/share/man/man1/folder2pop.1.gz" "$doc/changelog.gz"; do
    kind=$(file -b "$compressed")
    [[ $kind == *"max compression"* && $kind != *was* && $kind != *"last modified"* ]] ||
        fail "$compressed is not compressed as by gzip -9n: $kind"
done
zcat "$root/usr/share/man/man1/folder2pop.1.gz" | groff -mandoc -Tascii -P-cbou |
    grep -qF "folder2pop $version" || fail "the packaged page does not name version $version"

# The changelog opens with this version, so NEWS has an entry for it.
first=$(zcat "$doc/changelog.gz" | head -n 1)
[ "$first" = "folder2pop ($version) unstable; urgency=medium" ] ||
    fail "the changelog begins: $first"
# The copyright file holds the licence's terms word for word.
diff <(sed '1,/^License: Expat$/d; s/^ //; s/^\.$//' "$doc/copyright") \
     <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") >/dev/null ||
    fail "the copyright file does not hold the terms of LICENSE: $(cat "$doc/copyright")"
grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")" "$doc/copyright" ||
    fail "the copyright file does not name the holder of LICENSE"
