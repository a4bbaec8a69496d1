#!/usr/bin/env bash
# lintian finds no error and no warning in the .deb that cpack makes of a build
# tree. The one exception is the maintainer's address: it is the cache variable
# FOLDER2POP_PACKAGE_CONTACT, a placeholder at localhost until whoever makes a
# release sets it, so the tags about it are left out.
# Usage: check_lintian.sh CPACK BUILD_TREE SCRATCH_PARENT
source "$(dirname "$0")/lib.sh"
cpack=$1 build=$2
want dpkg-shlibdeps dpkg-dev
want lintian lintian
make_scratch "$3"

make_package "$cpack" "$build" DEB
lintian --fail-on error,warning \
    --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog \
    "$package" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian on $(basename "$package"): $(grep -v 'running with root' "$scratch/lintian.log")"
