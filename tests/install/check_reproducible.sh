#!/usr/bin/env bash
# The packages are the same, byte for byte, whoever builds them: the .deb and
# the .rpm of `cmake --workflow --preset package` and the Windows .zip are
# built twice, from two clones at different paths, at different times, the
# second in a path with a space, by another user (run as root, as CI does:
# nobody, the build run with setpriv or runuser; otherwise that part is
# skipped, and said so), under another umask (002, not 022) and in another
# time zone (Pacific/Auckland, not UTC), SOURCE_DATE_EPOCH unset in both, and
# compared with cmp. On a difference, diffoscope shows it, where it is
# installed.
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

# The other user of the second build, and how to run a command as that user.
as_other=()
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    if command -v setpriv >/dev/null; then
        as_other=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --)
    elif command -v runuser >/dev/null; then
        as_other=(runuser -u nobody --)
    fi
fi
if [ ${#as_other[@]} -eq 0 ]; then
    echo "NOTE: not run as root, or without the user nobody and setpriv or runuser: both" \
        "builds are by $(id -un)"
else
    # nobody reaches the second clone through the scratch directory.
    chmod 755 "$scratch"
fi

# Clones the repository into a new directory and builds its packages there,
# as the user the command given runs as (no command: this one), copying them
# into another: build_packages CLONE PACKAGES [COMMAND...].
build_packages()
{
    local clone=$1 packages=$2
    shift 2
    mkdir -p "$(dirname "$clone")" "$packages"
    git clone -q "$repository" "$clone"
    local builder
    builder=$(id -un)
    local build=(sh -c 'cmake --workflow --preset package &&
        cmake --preset windows -DBUILD_TESTING=OFF &&
        cmake --build --preset windows &&
        cd build/windows && cpack')
    if [ $# -gt 0 ]; then
        # The clone and a home of its own belong to the other user; the
        # directories above it stay readable.
        chmod -R a+rX "$(dirname "$clone")"
        mkdir "$clone.home"
        chown -R nobody: "$clone" "$clone.home"
        builder=nobody
        build=(env HOME="$clone.home" "$@" "${build[@]}")
    fi
    (cd "$clone" && "${build[@]}") >"$packages.log" 2>&1 || fail "the build in $clone failed: $(tail -n 30 "$packages.log")"
    cp "$clone"/build/release/*.deb "$clone"/build/release/*.rpm \
        "$clone"/build/windows/*.zip "$packages"
    echo "built in $clone by $builder (umask $(umask), TZ=$TZ): $(cd "$packages" && echo *)"
}

start=$SECONDS
(umask 022 && export TZ=UTC && build_packages "$scratch/first/folder2pop" "$scratch/packages-1")
# The second clone's files, and its build, are at least a few seconds later.
sleep 3
(umask 002 && export TZ=Pacific/Auckland && build_packages "$scratch/second/else where/f2p" \
    "$scratch/packages-2" "${as_other[@]}")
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
