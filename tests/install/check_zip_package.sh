#!/usr/bin/env bash
# cpack makes one .zip for Windows, named with the project's version, holding
# at its root exactly the two programs, a README for users, the licence, the
# NEWS and both manual pages as HTML, in the order of their names. The text files
# have Windows line ends: the licence and the NEWS are those of the source
# tree, every line ending in CR LF, and so does every line of the README.
# Every member is owned by root, whoever made the package.
# Without mandoc, which makes that page, there is no package to check.
source "$(dirname "$0")/lib.sh"
cpack=$1 build=$2 version=$3 source=$5
want mandoc mandoc
make_scratch "$4"

make_package "$cpack" "$build" ZIP
[ "$(basename "$package")" = "folder2pop-$version-win64.zip" ] ||
    fail "the package is named $(basename "$package")"

listing=$(cmake -E tar tf "$package")
expected='LICENSE.txt
NEWS.txt
README.txt
folder2pop-tree.1.html
folder2pop-tree.exe
folder2pop.1.html
folder2pop.exe'
[ "$listing" = "$expected" ] || fail "the package holds, in this order: $listing"

# Every member's Info-ZIP Unix extra field (0x7875: "ux", 11 bytes, version
# 1, a 4-byte uid, a 4-byte gid), in its local header and in the central
# directory, names uid and gid 0, whoever made the package.
members=$(wc -l <<<"$listing")
owners=$(od -An -v -tx1 "$package" | tr -d '\n' |
    grep -oE ' 75 78 0b 00 01 04( [0-9a-f]{2}){4} 04( [0-9a-f]{2}){4}' || true)
[ "$(grep -c . <<<"$owners")" -eq $((2 * members)) ] ||
    fail "not one Unix extra field in each header of each member: $owners"
! grep -v ' 00 00 00 00 04 00 00 00 00$' <<<"$owners" ||
    fail "these members' Unix extra fields name an owner other than root"

unpacked=$scratch/unpacked
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$package") || fail "cannot unpack $package"
for pair in LICENSE.txt:LICENSE NEWS.txt:NEWS; do
    sed 's/$/\r/' "$source/${pair#*:}" | cmp -s - "$unpacked/${pair%%:*}" ||
        fail "${pair%%:*} is not ${pair#*:} of the source tree with CR LF line ends"
done
readme=$unpacked/README.txt
lines=$(wc -l <"$readme")
[ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$readme")" -eq "$lines" ] &&
    [ "$(tail -c 1 "$readme" | od -An -tx1 | tr -d ' ')" = 0a ] ||
    fail "not every line of README.txt ends in CR LF"
# What it tells: the version; a run of each program from a console, in
# PowerShell too; folder2pop-tree's lines, totals, exit codes and start
# again; folder2pop's exit codes and a failure's message with its Left
# behind lines; and where the manual page is.
for told in "Version $version." '.\folder2pop-tree.exe "C:\Mail\Profile" C:\Mail\pop' \
    '& "C:\Tools\folder2pop\folder2pop-tree.exe"' \
    "folder2pop-tree $version - mail tree to POP directories converter" \
    'Inbox.sbd/Lists: .. 2 messages' 'Inbox.msf: left out, no message' \
    ': failed, it could not be looked at: ' \
    'Converted: 2 folders, 5 messages. Done before: 0. Left out: 2. Failed: 1.' \
    '    converted before  ' '    stopped           ' \
    '    3  the walk ended, but some folders or directories failed' \
    '    4  stopped: ' 'may be started again' \
    '.\folder2pop.exe "C:\Mail\Inbox" "C:\Mail\POP files"' \
    "folder2pop $version - mail folder to POP files converter" \
    '    1  not exactly two arguments, or an empty directory argument' \
    '    7  the folder holds no "From - " line' 'Error: The destination file could not be created:' \
    'Left behind: ' folder2pop.1.html folder2pop-tree.1.html; do
    grep -qF -- "$told" "$readme" || fail "README.txt does not tell: $told"
done
# PowerShell runs no program from the current directory by its name alone:
# no example starts either so, nor loops over the files with a script of its
# own, now that folder2pop-tree.exe converts a whole tree.
! grep -qE '^ +(& +)?folder2pop(-tree)?\.exe' "$readme" ||
    fail "README.txt starts a program by its bare name: $(grep -E '^ +(& +)?folder2pop(-tree)?\.exe' "$readme")"
! grep -q 'Get-ChildItem' "$readme" || fail "README.txt still holds a PowerShell loop over a profile"
! grep -q '@' "$readme" || fail "README.txt holds an @ left unreplaced: $(grep '@' "$readme")"
for page in folder2pop folder2pop-tree; do
    title=$(tr '[:lower:]' '[:upper:]' <<<"$page")
    grep -q "<title>$title(1)</title>" "$unpacked/$page.1.html" &&
        grep -qF "folder2pop $version" "$unpacked/$page.1.html" ||
        fail "$page.1.html is not the manual page of $page $version"
done
for program in folder2pop.exe folder2pop-tree.exe; do
    [ "$(head -c 2 "$unpacked/$program")" = MZ ] || fail "$program is not a Windows program"
done
