# Shared by the checks of what is shipped: a scratch directory that goes away
# on exit, and one run of an installed program over the example folder.
set -euo pipefail
export LC_ALL=C

# The scripts keep to what bash 3.2 (macOS's) and a BSD's or Mac's tools do:
# no ${x,,}, no sha256sum, and an array that may be empty is expanded as
# ${a[@]+"${a[@]}"}, since bash before 4.4 takes "${a[@]}" of an empty array
# for an unset variable under set -u.

# The command that runs a program of the target's: for a cross build, its
# emulator, which a script sets from its last arguments; empty otherwise.
emulator=()

# Runs a program of the target's, through the emulator if there is one.
on_target()  # program, arguments
{
    ${emulator[@]+"${emulator[@]}"} "$@"
}

fail()
{
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}

need()  # command, Debian package that brings it
{
    command -v "$1" >/dev/null || fail "$1 is missing: install the package $2"
}

# For checks by a tool that a stock system may lack (dpkg's on Fedora, groff
# on a Mac): CTest shows the test as skipped, and its output the reason
# (SKIP_RETURN_CODE 77).
want()  # command, Debian package that brings it
{
    command -v "$1" >/dev/null || {
        printf 'SKIP: %s is missing (Debian: install the package %s)\n' "$1" "$2"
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
    local made extension
    extension=$(printf '%s' "$3" | tr '[:upper:]' '[:lower:]')
    made=$(find "$scratch/packages" -maxdepth 1 -type f -name "*.$extension")
    [ "$(wc -l <<<"$made")" -eq 1 ] && [ -n "$made" ] ||
        fail "cpack made not one .$extension: $(ls "$scratch/packages")"
    package=$made
}

# Writes each message the folder holds into a file of its own in the
# directory: CRs dropped, one level of >From removed.
split_messages()  # folder, directory
{
    tr -d '\r' <"$1" | awk -v dir="$2" '
        /^From - / { n++; file = sprintf("%s/%04d", dir, n); printf "" >file; next }
        n { if (tolower(substr($0, 1, 5)) == ">from") $0 = substr($0, 2)
            print >file }'
}

# Checks that the directory holds exactly one POP file for each message of
# the folder, and nothing else.
check_pop_files()  # directory, folder
{
    local out=$1 folder=$2 expect count names
    expect=$(mktemp -d "$scratch/expect.XXXXXX")
    split_messages "$folder" "$expect"
    count=$(find "$expect" -type f | wc -l)
    [ "$count" -gt 0 ] || fail "$folder holds no message"
    names=$(cd "$out" && ls)
    [ "$(grep -cE '^[A-Z0-9]{8}\.POP$' <<<"$names")" -eq "$count" ] &&
        [ "$(wc -l <<<"$names")" -eq "$count" ] ||
        fail "expected $count POP files in $out, found: $names"
    # Names need not sort in the order of time, so compare the contents as
    # sets: the CRC and size of each file (POSIX cksum), sorted.
    diff <(cd "$out" && cksum -- * | cut -d' ' -f1,2 | sort) \
         <(cd "$expect" && cksum -- * | cut -d' ' -f1,2 | sort) >/dev/null ||
        fail "the POP files in $out do not hold the messages of $folder"
}

# Runs the program over the folder into a new directory and checks the exit
# status, the console text (the banner as print_banner gives it, then a dot
# per message) and that the POP files hold exactly the messages.
check_converts_folder()  # program, folder, print_banner
{
    local program=$1 folder=$2 print_banner=$3
    local out count
    out=$(mktemp -d "$scratch/out.XXXXXX")
    local status=0
    on_target "$program" "$folder" "$out" 2>"$scratch/stderr" || status=$?
    [ "$status" -eq 0 ] || fail "$program exited with $status: $(cat "$scratch/stderr")"

    count=$(grep -c '^From - ' "$folder")
    on_target "$print_banner" >"$scratch/stderr.expected"
    head -c "$count" /dev/zero | tr '\0' . >>"$scratch/stderr.expected"
    cmp -s "$scratch/stderr" "$scratch/stderr.expected" ||
        fail "console text differs: $(od -c "$scratch/stderr" | head -5)"
    check_pop_files "$out" "$folder"
}

# Runs folder2pop-tree over a tree that holds the folder as a subfolder,
# Local.sbd/Inbox, beside a summary file, and checks the exit status, the
# console text (the banner with the version, the line of each file, the
# totals) and that the folder's POP directory holds exactly its messages.
check_converts_tree()  # program, folder, version
{
    local program=$1 folder=$2 version=$3
    local tree count dots
    tree=$(mktemp -d "$scratch/tree.XXXXXX")
    mkdir -p "$tree/mail/Local.sbd" "$tree/pop"
    cp "$folder" "$tree/mail/Local.sbd/Inbox"
    echo 'no message here' >"$tree/mail/Local.sbd/Inbox.msf"
    local status=0
    on_target "$program" "$tree/mail" "$tree/pop" 2>"$scratch/stderr" || status=$?
    [ "$status" -eq 0 ] || fail "$program exited with $status: $(cat "$scratch/stderr")"

    count=$(grep -c '^From - ' "$folder")
    dots=$(head -c "$count" /dev/zero | tr '\0' .)
    printf '\n%s\n%s\n%s\n\n%s\n' \
        "folder2pop-tree $version - mail tree to POP directories converter" \
        "Local.sbd/Inbox: $dots $count messages" \
        "Local.sbd/Inbox.msf: left out, no message" \
        "Converted: 1 folder, $count messages. Done before: 0. Left out: 1. Failed: 0." \
        >"$scratch/stderr.expected"
    cmp -s "$scratch/stderr" "$scratch/stderr.expected" ||
        fail "console text of $program differs: $(diff "$scratch/stderr.expected" "$scratch/stderr")"
    check_pop_files "$tree/pop/Local.sbd/Inbox" "$folder"
    [ "$(cd "$tree/pop" && find . -mindepth 1 -maxdepth 2 | sort)" = "./Local.sbd
./Local.sbd/Inbox" ] || fail "the POP directory holds: $(cd "$tree/pop" && find . | sort)"
}
