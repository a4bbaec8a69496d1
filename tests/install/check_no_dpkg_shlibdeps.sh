#!/usr/bin/env bash
# Where dpkg-shlibdeps is not on the PATH, the package step (cpack with no
# generator named, as `cmake --workflow --preset package` runs it) makes no
# .deb, which could name no Depends, says why, makes the .rpm where the build
# makes one, and ends with 0; `cpack -G DEB` stops with the same reason.
# Usage: check_no_dpkg_shlibdeps.sh CPACK BUILD_TREE SCRATCH_PARENT
source "$(dirname "$0")/lib.sh"
cpack=$1 build=$2
make_scratch "$3"

# Where it is installed, a PATH without it: a directory of links to every
# program of the real one but dpkg-shlibdeps. Where it is not (off Debian),
# the PATH as it is.
bin=$PATH
if command -v dpkg-shlibdeps >/dev/null; then
    bin=$scratch/bin
    mkdir "$bin"
    IFS=: read -ra directories <<<"$PATH"
    for directory in "${directories[@]}"; do
        # The first of a name on the PATH wins, as it does for the shell.
        [ -d "$directory" ] && ln -s "$directory"/* "$bin" 2>/dev/null || true
    done
    rm -f "$bin/dpkg-shlibdeps"
    [ -x "$bin/cmake" ] && ! PATH=$bin command -v dpkg-shlibdeps >/dev/null ||
        fail "cannot make a PATH without dpkg-shlibdeps"
fi

status=0
PATH=$bin "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/packages" \
    >"$scratch/cpack.log" 2>&1 || status=$?
cat "$scratch/cpack.log"
[ "$status" -eq 0 ] || fail "cpack without dpkg-shlibdeps exited with $status"
made=$(ls "$scratch/packages" 2>/dev/null || true)
! grep -q '\.deb$' <<<"$made" || fail "cpack without dpkg-shlibdeps made a .deb: $made"
grep -qF -- '-- No .deb: dpkg-shlibdeps, which names in its Depends the packages of the libraries the programs need, is not on the PATH (Debian: dpkg-dev)' \
    "$scratch/cpack.log" || fail "cpack does not say why there is no .deb"
# The .rpm, where the build makes one (not a cross build's).
if grep -q '^set(CPACK_GENERATOR ".*RPM.*")$' "$build/CPackConfig.cmake"; then
    grep -q '\.rpm$' <<<"$made" || fail "cpack without dpkg-shlibdeps made no .rpm: $made"
fi

status=0
PATH=$bin "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/packages-deb" \
    >"$scratch/cpack-deb.log" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -qF 'No .deb: dpkg-shlibdeps' "$scratch/cpack-deb.log" ||
    fail "cpack -G DEB without dpkg-shlibdeps exited with $status: $(cat "$scratch/cpack-deb.log")"
! find "$scratch/packages-deb" -name '*.deb' 2>/dev/null | grep -q . ||
    fail "cpack -G DEB without dpkg-shlibdeps made a .deb"
echo "without dpkg-shlibdeps: $made, and cpack -G DEB refused"
