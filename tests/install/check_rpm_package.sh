#!/usr/bin/env bash
# cpack makes one .rpm, named as rpmbuild names it, for Fedora and openSUSE:
# the project's name, version, summary and MIT licence, no vendor or changelog
# of CPack's own, Requires on the C and C++ libraries found by rpmbuild, a
# changelog whose first entry is the project's version, a description that
# tells of both programs. It holds exactly the two programs, their manual
# pages, the NEWS and the licence, owned by root with modes 0755 and 0644, and
# no directory of the system's; unpacked, folder2pop converts the example
# folder and folder2pop-tree a tree that holds it.
# Usage: check_rpm_package.sh CPACK BUILD_TREE FOLDER VERSION SCRATCH_PARENT
#        SOURCE_TREE PRINT_BANNER
source "$(dirname "$0")/lib.sh"
cpack=$1 build=$2 folder=$3 version=$4 source=$6 print_banner=$7
want rpmbuild rpm
need rpm2cpio rpm
need cpio cpio
make_scratch "$5"

make_package "$cpack" "$build" RPM
rpm=$package
arch=$(rpm -qp --qf '%{ARCH}' "$rpm" 2>/dev/null)
[ "$(basename "$rpm")" = "folder2pop-$version-1.$arch.rpm" ] ||
    fail "the package is named $(basename "$rpm")"

query()  # rpm query options
{
    rpm -qp "$@" "$rpm" 2>/dev/null
}
info=$(query -i)
echo "$info"
field()  # name: its value in rpm -qpi
{
    sed -n "s/^$1 *: //p" <<<"$info"
}
# The summary the build gives the packages, beginning with a capital, as
# rpmlint wants it (the .deb's begins in lower case, as Debian's do).
summary=$(sed -n 's/^set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "\(.*\)")$/\1/p' \
    "$build/CPackConfig.cmake")
[ -n "$summary" ] || fail "$build/CPackConfig.cmake gives no summary"
summary=${summary^}
[[ $summary == [A-Z]* ]] || fail "the summary begins with no letter: $summary"
for pair in Name:folder2pop Version:$version Release:1 License:MIT "Summary:$summary"; do
    [ "$(field "${pair%%:*}")" = "${pair#*:}" ] ||
        fail "${pair%%:*} is $(field "${pair%%:*}"), not ${pair#*:}"
done
[ "$(field Packager)" = "$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' \
    "$build/CPackConfig.cmake")" ] || fail "the packager is $(field Packager)"
! grep -qiE '^(Vendor|Group|URL) *: *(Humanity|unknown)$' <<<"$info" ||
    fail "the package carries CPack's placeholders: $info"
[ "$(query --qf '%{PREFIXES}')" = '(none)' ] || fail "the package is relocatable: $info"
description=$(query --qf '%{DESCRIPTION}')
[[ $description == "folder2pop reads a mail folder"* ]] ||
    fail "the description is: $description"
grep -q '^folder2pop-tree ' <<<"$description" ||
    fail "the description does not tell of folder2pop-tree: $description"

# Exactly these files, owned by root, with these modes; no directory but the
# package's own two.
listing=$(query -lv | awk '{ print $1, $3, $4, $NF }' | sort -k4)
echo "$listing"
expected='drwxr-xr-x root root /usr/share/doc/folder2pop
-rw-r--r-- root root /usr/share/doc/folder2pop/NEWS
drwxr-xr-x root root /usr/share/licenses/folder2pop
-rw-r--r-- root root /usr/share/licenses/folder2pop/LICENSE
-rw-r--r-- root root /usr/share/man/man1/folder2pop-tree.1.gz
-rw-r--r-- root root /usr/share/man/man1/folder2pop.1.gz
-rwxr-xr-x root root /usr/bin/folder2pop
-rwxr-xr-x root root /usr/bin/folder2pop-tree'
[ "$(sort -k4 <<<"$expected")" = "$listing" ] || fail "the package holds: $listing"
[ "$(query --docfiles)" = '/usr/share/doc/folder2pop/NEWS
/usr/share/man/man1/folder2pop-tree.1.gz
/usr/share/man/man1/folder2pop.1.gz' ] || fail "the documentation files are: $(query --docfiles)"
[ "$(query --licensefiles)" = /usr/share/licenses/folder2pop/LICENSE ] ||
    fail "the licence files are: $(query --licensefiles)"

# The changelog is NEWS, newest first, each entry naming its version and the
# package's release, VERSION-RELEASE, as rpmlint wants.
changelog=$(query --changelog)
first=$(head -n 1 <<<"$changelog")
[[ $first =~ ^\*\ [A-Z][a-z]{2}\ [A-Z][a-z]{2}\ [0-9]{2}\ [0-9]{4}\ .+\ -\ (.+)$ ]] ||
    fail "the changelog begins: $first"
[ "${BASH_REMATCH[1]}" = "$version-1" ] ||
    fail "the changelog's first entry is for ${BASH_REMATCH[1]}, not $version-1"
! grep '^\* ' <<<"$changelog" | grep -vE ' - [0-9]+(\.[0-9]+)*-1$' ||
    fail "these changelog entries name no VERSION-RELEASE"
[ "$(grep -c '^\* ' <<<"$changelog")" -eq "$(grep -c '^Version ' "$source/NEWS")" ] ||
    fail "the changelog does not have one entry per version of NEWS"
! grep -qi 'cpack' <<<"$changelog" || fail "the changelog is CPack's: $changelog"

# Requires as rpmbuild finds them: the C and C++ libraries.
requires=$(query -R)
for library in 'libc.so.6' 'libstdc++.so.6'; do
    grep -qF "$library" <<<"$requires" || fail "Requires lacks $library: $requires"
done

root=$scratch/root
mkdir "$root"
(cd "$root" && rpm2cpio "$rpm" | cpio -idm --quiet) || fail "cannot unpack $rpm"
check_converts_folder "$root/usr/bin/folder2pop" "$folder" "$print_banner"
check_converts_tree "$root/usr/bin/folder2pop-tree" "$folder" "$version"
cmp -s "$root/usr/share/licenses/folder2pop/LICENSE" "$source/LICENSE" ||
    fail "the packaged licence is not LICENSE"
cmp -s "$root/usr/share/doc/folder2pop/NEWS" "$source/NEWS" || fail "the packaged NEWS is not NEWS"
for page in folder2pop.1.gz folder2pop-tree.1.gz; do
    zcat "$root/usr/share/man/man1/$page" | grep -qF "folder2pop $version" ||
        fail "the packaged page $page does not name version $version"
done

# rpmlint, where the system has it, finds no error but the want of a
# signature, which a distribution adds, and neither a summary in lower case
# nor a changelog entry without the release. Its other warnings are shown:
# with Debian's configuration of rpmlint 2.4 they are no URL, MIT unknown as
# a licence, manual pages compressed with gzip rather than bzip2, and no
# manual page for either program (README tells why each is expected).
if command -v rpmlint >/dev/null; then
    lint=$(rpmlint "$rpm" 2>&1) || true
    echo "$lint"
    errors=$(grep -E '^folder2pop[^ ]*: E: ' <<<"$lint" | grep -v ': E: no-signature$' || true)
    [ -z "$errors" ] || fail "rpmlint finds errors in $(basename "$rpm"): $errors"
    ! grep -E ': W: (summary-not-capitalized|incoherent-version-in-changelog)' <<<"$lint" ||
        fail "rpmlint finds the summary or the changelog wrong"
else
    echo "NOTE: rpmlint is missing: not run"
fi
