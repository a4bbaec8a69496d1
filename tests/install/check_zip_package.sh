#!/usr/bin/env bash
# cpack makes one .zip for Windows, named with the project's version, holding
# at its root exactly the program, the README, the licence, the NEWS and the
# manual page as HTML; the documents are those of the source tree.
# Without mandoc, which makes that page, there is no package to check.
source "$(dirname "$0")/lib.sh"
cpack=$1 build=$2 version=$3 source=$5
want mandoc mandoc
make_scratch "$4"

make_package "$cpack" "$build" ZIP
[ "$(basename "$package")" = "folder2pop-$version-win64.zip" ] ||
    fail "the package is named $(basename "$package")"

listing=$(cmake -E tar tf "$package" | sort)
expected='LICENSE.txt
NEWS.txt
README.md
folder2pop.1.html
folder2pop.exe'
[ "$listing" = "$expected" ] || fail "the package holds: $listing"

unpacked=$scratch/unpacked
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$package") || fail "cannot unpack $package"
for pair in README.md:README.md LICENSE.txt:LICENSE NEWS.txt:NEWS; do
    cmp -s "$unpacked/${pair%%:*}" "$source/${pair#*:}" ||
        fail "${pair%%:*} differs from ${pair#*:} of the source tree"
done
grep -q '<title>FOLDER2POP(1)</title>' "$unpacked/folder2pop.1.html" &&
    grep -qF "folder2pop $version" "$unpacked/folder2pop.1.html" ||
    fail "folder2pop.1.html is not the manual page of version $version"
[ "$(head -c 2 "$unpacked/folder2pop.exe")" = MZ ] || fail "folder2pop.exe is not a Windows program"
