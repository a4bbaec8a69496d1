# Shared by the checks of what is shipped: a scratch directory that goes away
# on exit, and one run of an installed program over the example folder.
set -euo pipefail
export LC_ALL=C

# The command that runs a program of the target's: for a cross build, its
# emulator, which a script sets from its last arguments; empty otherwise.
emulator=()

fail()
{
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}

need()  # command, Debian package that brings it
{
    command -v "$1" >/dev/null || fail "$1 is missing: install the package $2"
}

# For checks by an optional tool: CTest shows the test as skipped, with the
# reason (SKIP_RETURN_CODE 77).
want()  # command, Debian package that brings it
{
    command -v "$1" >/dev/null || {
        printf 'SKIP: %s is missing: install the package %s\n' "$1" "$2"
        exit 77
    }
}

make_scratch()  # parent directory; sets $scratch
{
    scratch=$(mktemp -d "$1/scratch.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
}

# Runs cpack on a build tree into the scratch directory: the one package the
# generator makes.
make_package()  # cpack, build tree, generator (DEB, RPM or ZIP); sets $package
{
    "$1" -G "$3" --config "$2/CPackConfig.cmake" -B "$scratch/packages" \
        >"$scratch/cpack.log" 2>&1 || fail "cpack failed: $(cat "$scratch/cpack.log")"
    local made
    made=$(find "$scratch/packages" -maxdepth 1 -type f -name "*.${3,,}")
    [ "$(wc -l <<<"$made")" -eq 1 ] && [ -n "$made" ] ||
        fail "cpack made not one .${3,,}: $(ls "$scratch/packages")"
    package=$made
}

# Runs the program over the folder into a new directory and checks the exit
# status, the console text (the banner as print_banner gives it, then a dot
# per message) and that the POP files hold exactly the messages.
check_converts_folder()  # program, folder, print_banner
{
    local program=$1 folder=$2 print_banner=$3
    local out expect
    out=$(mktemp -d "$scratch/out.XXXXXX")
    expect=$(mktemp -d "$scratch/expect.XXXXXX")
    local status=0
    "${emulator[@]}" "$program" "$folder" "$out" 2>"$scratch/stderr" || status=$?
    [ "$status" -eq 0 ] || fail "$program exited with $status: $(cat "$scratch/stderr")"

    # The messages the folder holds: CRs dropped, one level of >From removed.
    tr -d '\r' <"$folder" | awk -v dir="$expect" '
        /^From - / { n++; file = sprintf("%s/%04d", dir, n); printf "" >file; next }
        n { if (tolower(substr($0, 1, 5)) == ">from") $0 = substr($0, 2)
            print >file }'
    local count
    count=$(find "$expect" -type f | wc -l)
    [ "$count" -gt 0 ] || fail "$folder holds no message"

    "${emulator[@]}" "$print_banner" >"$scratch/stderr.expected"
    head -c "$count" /dev/zero | tr '\0' . >>"$scratch/stderr.expected"
    cmp -s "$scratch/stderr" "$scratch/stderr.expected" ||
        fail "console text differs: $(od -c "$scratch/stderr" | head -5)"

    local names
    names=$(cd "$out" && ls)
    [ "$(grep -cE '^[A-Z0-9]{8}\.POP$' <<<"$names")" -eq "$count" ] ||
        fail "expected $count POP files, found: $names"
    # Names need not sort in the order of time, so compare the contents as sets.
    diff <(cd "$out" && sha256sum -- * | cut -d' ' -f1 | sort) \
         <(cd "$expect" && sha256sum -- * | cut -d' ' -f1 | sort) >/dev/null ||
        fail "the POP files do not hold the messages of $folder"
}
