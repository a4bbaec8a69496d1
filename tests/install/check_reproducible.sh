#!/usr/bin/env bash
# The packages are the same, byte for byte, whoever builds them: the .deb and
# the .rpm of `cmake --workflow --preset package` and the Windows .zip are
# built twice, from two clones at different paths, at different times, the
# second under another umask (002, not 022) and in another time zone
# (Pacific/Auckland, not UTC), SOURCE_DATE_EPOCH unset in both, and compared
# with cmp. On a difference, diffoscope shows it, where it is installed.
# Release builds only, no tests.
# Usage: check_reproducible.sh REPOSITORY SCRATCH_PARENT
source "$(dirname "$0")/lib.sh"
repository=$1
need git git
need dpkg-shlibdeps dpkg-dev
need rpmbuild rpm
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need mandoc mandoc
make_scratch "$2"
unset SOURCE_DATE_EPOCH

# Clones the repository into a new directory and builds its packages there,
# copying them into another: build_packages CLONE PACKAGES.
build_packages()
{
    local clone=$1 packages=$2
    mkdir -p "$(dirname "$clone")" "$packages"
    git clone -q "$repository" "$clone"
    (
        cd "$clone"
        cmake --workflow --preset package &&
            cmake --preset windows -DBUILD_TESTING=OFF &&
            cmake --build --preset windows &&
            cd build/windows && cpack
    ) >"$packages.log" 2>&1 || fail "the build in $clone failed: $(tail -n 30 "$packages.log")"
    cp "$clone"/build/release/*.deb "$clone"/build/release/*.rpm \
        "$clone"/build/windows/*.zip "$packages"
    echo "built in $clone (umask $(umask), TZ=$TZ): $(cd "$packages" && echo *)"
}

start=$SECONDS
(umask 022 && export TZ=UTC && build_packages "$scratch/first/folder2pop" "$scratch/packages-1")
# The second clone's files, and its build, are at least a few seconds later.
sleep 3
(umask 002 && export TZ=Pacific/Auckland && build_packages "$scratch/second/elsewhere/f2p" \
    "$scratch/packages-2")
echo "both builds: $((SECONDS - start)) s"

names=$(cd "$scratch/packages-1" && ls)
[ "$names" = "$(cd "$scratch/packages-2" && ls)" ] ||
    fail "the builds made different packages: $names / $(cd "$scratch/packages-2" && ls)"
[ "$(wc -l <<<"$names")" -eq 3 ] || fail "not one .deb, one .rpm and one .zip: $names"
differ=()
for name in $names; do
    if cmp "$scratch/packages-1/$name" "$scratch/packages-2/$name"; then
        echo "same: $name ($(sha256sum <"$scratch/packages-1/$name" | cut -c1-16))"
    else
        differ+=("$name")
        if command -v diffoscope >/dev/null; then
            diffoscope "$scratch/packages-1/$name" "$scratch/packages-2/$name" || true
        fi
    fi
done
[ ${#differ[@]} -eq 0 ] || fail "built twice, these differ: ${differ[*]}"
