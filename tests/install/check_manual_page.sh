#!/usr/bin/env bash
# A program's manual page renders without a warning, names the project's
# version and the date NEWS gives it, shows every exit status with the very
# message the program prints for it, and quotes only reasons the C library
# prints. Each page then shows a run as the program prints it: folder2pop's
# the failure of a run into a missing directory; folder2pop-tree's the console
# session of its EXAMPLES, replayed on a tree made here, the run stopped under
# DIAGNOSTICS, and every ending of an entry's line that the runs here print.
# The page checked is the program's: folder2pop.1 or folder2pop-tree.1.
# Usage: check_manual_page.sh PROGRAM PAGE VERSION FOLDER SCRATCH_PARENT
#        SOURCE_PAGE [EMULATOR...]
source "$(dirname "$0")/lib.sh"
program=$1 page=$2 version=$3 folder=$4 source_page=$6
emulator=(${7+"${@:7}"})
name=$(basename "$source_page" .1)
# The program as it is started.
run=(${emulator[@]+"${emulator[@]}"} "$program")
want groff groff-base
want man man-db
want perl perl-base
make_scratch "$5"

# The page of the source tree and the one the build made from it; mandoc,
# where it is, finds no fault worse than a matter of style either.
for rendered in "$source_page" "$page"; do
    warnings=$(groff -mandoc -ww -z "$rendered" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $rendered: $warnings"
    warnings=$(man --warnings -l "$rendered" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $rendered: $warnings"
    if command -v mandoc >/dev/null; then
        warnings=$(mandoc -Tlint -Wwarning "$rendered" 2>&1) ||
            fail "mandoc warns about $rendered: $warnings"
    fi
done

# Plain text, one paragraph line per line (so never a word hyphenated),
# blanks at both ends trimmed.
groff -mandoc -Tascii -P-cbou -rLL=3000n "$page" >"$scratch/page.txt"
sed 's/^ *//; s/ *$//' "$scratch/page.txt" >"$scratch/lines.txt"
has_line()
{
    grep -qxF -- "$1" "$scratch/lines.txt"
}

for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" \
    EXAMPLES DIAGNOSTICS LIMITS PORTABILITY "SEE ALSO" CAVEATS; do
    has_line "$section" || fail "$name.1 has no section $section"
done
grep -v '^$' "$scratch/page.txt" | tail -n 1 | grep -qF "folder2pop $version" ||
    fail "the footer of $name.1 does not name version $version"

# The page is dated as NEWS dates the version: "13 December 2026" there is
# "December 13, 2026" here.
news=$(dirname "$source_page")/../NEWS
[ -f "$news" ] || fail "no NEWS beside the page: $news"
news_date=$(awk -v v="$version" '$1 == "Version" && $2 == v {
        if (match($0, /\([0-9]+ [A-Z][a-z]+ [0-9]+\)$/)) {
            split(substr($0, RSTART + 1, RLENGTH - 2), d, " ")
            print d[2] " " (d[1] + 0) ", " d[3]
        }
        exit
    }' "$news")
[ -n "$news_date" ] || fail "NEWS gives no date for version $version"
for dated in "$source_page" "$page"; do
    page_date=$(sed -n 's/^\.Dd  *//p' "$dated")
    [ "$page_date" = "$news_date" ] ||
        fail "$dated is dated $page_date, but NEWS dates $version $news_date"
done

# Runs the program and checks its exit status, then that the page shows its
# message as a line of its own (under DIAGNOSTICS) and quotes it beside the
# same status (under EXIT STATUS).
check_status()  # status, program and arguments
{
    local status=$1 got=0
    shift
    "$@" 2>"$scratch/stderr" || got=$?
    [ "$got" -eq "$status" ] || fail "exit status $got, not $status, from: $*"
    local message
    message=$(grep -m 1 -E '^(Error|Syntax): ' "$scratch/stderr") ||
        fail "no message with exit status $status: $(cat "$scratch/stderr")"
    has_line "$message" || fail "the page does not show: $message"
    local quoted="\"$message\""
    [ "$status" -ne 1 ] || quoted='"Syntax: ..."'
    awk -v s="$status" -v q="$quoted" '$1 == s && index($0, q) { found = 1 }
        END { exit !found }' "$scratch/lines.txt" ||
        fail "EXIT STATUS does not give $quoted for $status"
}

check_status 1 "${run[@]}"
# Every line of the usage text stands in the page as it is printed.
tail -n +3 "$scratch/stderr" | while IFS= read -r line; do
    [ -z "$line" ] || has_line "$line" || fail "the page lacks the usage line: $line"
done

# DIAGNOSTICS opens with a paragraph that quotes the system's reasons, as
# examples, and then shows a whole message in a display of its own.
awk '
    part == 0 && $0 == "DIAGNOSTICS" { part = 1; next }
    part == 1 { if ($0 != "") { print >intro; next } part = 2; next }
    part == 2 { if ($0 != "") seen = 1; else if (seen) exit; print >display }
' intro="$scratch/intro.txt" display="$scratch/display.txt" "$scratch/lines.txt"
[ -s "$scratch/intro.txt" ] && [ -s "$scratch/display.txt" ] ||
    fail "DIAGNOSTICS opens without a paragraph and a display"

# Every reason it quotes is one the program can print: a text of the C
# library's, or folder2pop's own for a folder cut short.
perl -e 'for (1..150) { $! = $_; print "$!\n" }' >"$scratch/reasons.txt"
[ "$name" != folder2pop ] ||
    echo 'The file became shorter while it was read.' >>"$scratch/reasons.txt"
tr '\n' ' ' <"$scratch/intro.txt" | grep -o '"[^"]*"' | tr -d '"' \
    >"$scratch/quoted.txt" || true
[ -s "$scratch/quoted.txt" ] || fail "DIAGNOSTICS quotes no reason"
while IFS= read -r reason; do
    grep -qxF -- "$reason" "$scratch/reasons.txt" ||
        fail "DIAGNOSTICS quotes a reason the program never prints: $reason"
done <"$scratch/quoted.txt"

# The POP file names of a run's output, which tell the time, made alike.
unname()
{
    sed -E 's/[A-Z0-9!]{8}\.(POP|TMP)$/NNNNNNNN.\1/'
}

# One message: a separator line, a header and a body.
message()  # subject
{
    printf 'From - Mon Mar 13 09:15:02 2000\nSubject: %s\n\nbody\n' "$1"
}

# folder2pop: the statuses 2 to 7, and the display, which is what a run into
# a missing directory prints after its banner and its dot, but for the name of
# the POP file.
check_folder2pop_page()
{
    check_status 2 "${run[@]}" "$scratch/no-such-folder" "$scratch"
    check_status 3 "${run[@]}" "$folder" "$(printf '%0243d' 0)"
    check_status 4 "${run[@]}" "$folder" "$scratch/no-such-directory"
    # A file size limit makes the write of a POP file fail halfway.
    { echo 'From - Mon Mar 13 09:15:02 2000'; head -c 4000 /dev/zero | tr '\0' x; echo; } \
        >"$scratch/big-folder"
    mkdir "$scratch/pop5" "$scratch/pop6"
    check_status 5 bash -c 'ulimit -f 1; exec "$@"' - \
        "${run[@]}" "$scratch/big-folder" "$scratch/pop5"
    # Reading one's own memory at offset 0 opens fine and fails with EIO;
    # a system without /proc (a BSD, a Mac) has no file that fails so.
    if [ -e /proc/self/mem ]; then
        check_status 6 "${run[@]}" /proc/self/mem "$scratch/pop6"
    else
        echo "NOTE: no /proc/self/mem: exit status 6 not checked"
    fi
    # Text without a single separator line is no folder of messages.
    echo 'no separator line here' >"$scratch/no-messages"
    check_status 7 "${run[@]}" "$scratch/no-messages" "$scratch"

    message one >"$scratch/one-message"
    local got=0
    (cd "$scratch" && exec "${run[@]}" one-message pop) 2>"$scratch/stderr" || got=$?
    [ "$got" -eq 4 ] || fail "exit status $got, not 4, from a run into a missing directory"
    sed -n '/^\.$/,$p' "$scratch/stderr" | sed '1s/^\.$//; s/^ *//; s/ *$//' |
        unname >"$scratch/shown.txt"
    unname <"$scratch/display.txt" >"$scratch/shown.expected"
    diff "$scratch/shown.expected" "$scratch/shown.txt" >"$scratch/shown.diff" ||
        fail "the display in DIAGNOSTICS is not what the program prints: $(cat "$scratch/shown.diff")"
}

# The literal displays of a section of the source page, in order. They are
# shown as they stand: no escape, no line that roff would take for a request.
source_displays()  # section
{
    awk -v section="$1" '
        /^\.Sh / { within = $0 == ".Sh " section; next }
        within && /^\.Bd -literal/ { shown = 1; next }
        within && /^\.Ed$/ { shown = 0; next }
        within && shown { print }
    ' "$source_page" >"$scratch/displays.txt"
    [ -s "$scratch/displays.txt" ] || fail "$1 shows no display"
    ! grep -nE '\\|^[.'\'']' "$scratch/displays.txt" ||
        fail "a display under $1 holds an escape or a request"
    cat "$scratch/displays.txt"
}

# The line a run prints for each entry ends in one of the endings that
# DIAGNOSTICS lists, each a line of its own: what follows the entry's path,
# its colon and its dots; for a count of messages "N messages", and for a
# failure of the system's REASON in place of the reason.
check_endings()  # file of a run's output
{
    local ending
    sed -n '3,/^$/p' "$1" | sed '/^$/d; s/^[^:]*: \(\.* \)\{0,1\}//' |
        sed -E 's/^[0-9]+ messages?$/N messages/' | sort -u >"$scratch/endings.txt"
    while IFS= read -r ending; do
        has_line "$ending" || has_line "${ending%: *}: REASON" ||
            fail "DIAGNOSTICS does not list the ending: $ending"
    done <"$scratch/endings.txt"
}

# folder2pop-tree: a tree made here, the runs of EXAMPLES replayed on it, every
# refusal of status 2, the failures of status 3 and the stop of status 4.
check_tree_page()
{
    local tree=$scratch/tree got
    mkdir -p "$tree/mail/Local.sbd"
    { message one; message two; message three; } >"$tree/mail/Inbox"
    message four >"$tree/mail/Local"
    { message five; message six; } >"$tree/mail/Local.sbd/Archive"
    message seven >"$tree/mail/Sent"
    : >"$tree/mail/Trash"
    local summary
    for summary in Inbox Local Local.sbd/Archive Sent Trash; do
        printf '// <!-- <mdb:mork:z v="1.4"/> -->\n< <(a=c)> >\n' >"$tree/mail/$summary.msf"
    done

    # The session of EXAMPLES: each line "$ COMMAND" run by bash in the
    # tree's directory, its output and errors after it, the program found by
    # its name.
    source_displays EXAMPLES >"$scratch/session.expected"
    mkdir "$scratch/bin"
    printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "${run[@]}")" \
        >"$scratch/bin/folder2pop-tree"
    chmod +x "$scratch/bin/folder2pop-tree"
    (
        set +e +o pipefail
        cd "$tree" || exit 1
        PATH=$scratch/bin:$PATH
        status=0
        grep '^\$ ' "$scratch/session.expected" | while IFS= read -r line; do
            printf '%s\n' "$line"
            (exit "$status")
            eval "${line#\$ }" </dev/null 2>&1
            status=$?
        done
    ) >"$scratch/session.txt"
    diff "$scratch/session.expected" "$scratch/session.txt" >"$scratch/session.diff" ||
        fail "the session in EXAMPLES is not what the program prints: $(cat "$scratch/session.diff")"

    local mail=$tree/mail
    check_status 2 "${run[@]}" "$scratch/no-such-directory" "$scratch/pop"
    check_status 2 "${run[@]}" "$mail" "$scratch/no-such-directory"
    # A path of 212 bytes to the directory at hand.
    mkdir "$scratch/long"
    check_status 2 bash -c 'cd "$1" && shift && exec "$@" ../tree/mail "$(printf "./%.0s" {1..106})."' \
        - "$scratch/long" "${run[@]}"
    check_status 2 "${run[@]}" "$mail" "$mail/Local.sbd"
    check_status 2 "${run[@]}" "$mail/Local.sbd" "$mail"
    # The arguments swapped, and a POP directory with a path too long to be
    # searched in it.
    check_status 2 "${run[@]}" "$tree/pop" "$mail"
    local deep_pop=$scratch/deep-pop
    while [ ${#deep_pop} -lt 4096 ]; do deep_pop=$deep_pop/$(printf 'e%.0s' {1..200}); done
    mkdir -p "$deep_pop"
    check_status 2 "${run[@]}" "$mail" "$scratch/deep-pop"
    # Something under the staging directory's name that is no directory.
    mkdir -p "$scratch/foreign" "$scratch/unready/folder2pop-tree.staging/folder2pop-tree.lock"
    : >"$scratch/foreign/folder2pop-tree.staging"
    check_status 2 "${run[@]}" "$mail" "$scratch/foreign"
    # A mark that cannot be read: a directory.
    check_status 2 "${run[@]}" "$mail" "$scratch/unready"
    # A run that holds the lock, held still while another one starts; the
    # lock is seen in /proc/locks, which a BSD or a Mac lacks.
    if [ -r /proc/locks ]; then
        mkdir -p "$scratch/long-folder" "$scratch/held"
        for got in $(seq 100); do message "$got"; done >"$scratch/long-folder/Inbox"
        "${run[@]}" "$scratch/long-folder" "$scratch/held" >/dev/null 2>&1 &
        holder=$!
        # Whatever the outcome, it goes before the scratch directory does.
        trap 'kill -KILL "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT
        for got in $(seq 600); do
            ! grep -qE "POSIX +ADVISORY +WRITE +$holder " /proc/locks || break
            sleep 0.1
        done
        kill -STOP "$holder"
        grep -qE "POSIX +ADVISORY +WRITE +$holder " /proc/locks ||
            fail "the first run into $scratch/held took no lock"
        check_status 2 "${run[@]}" "$mail" "$scratch/held"
        kill -KILL "$holder"
        { wait "$holder"; } 2>/dev/null || true
        trap 'rm -rf "$scratch"' EXIT
    else
        echo "NOTE: no /proc/locks: the refusal of a held lock not checked"
    fi

    # Status 3: a tree of entries left out and of failures, whose lines end
    # as DIAGNOSTICS says.
    local cases=$scratch/cases
    mkdir -p "$cases/mail/folder2pop-tree.staging" "$cases/mail/Blocked.sbd" "$cases/mail/Filed.sbd" \
        "$cases/pop" "$cases/before" "$cases/mail/$(printf 'd%.0s' {1..250})"
    message one >"$cases/mail/Converted"
    # Converted before: its POP directory holds exactly its message, as a
    # run of its own made it.
    cp "$cases/mail/Converted" "$cases/before/Converted"
    "${run[@]}" "$cases/before" "$cases/pop" 2>"$scratch/before.txt" ||
        fail "the run before: $(cat "$scratch/before.txt")"
    : >"$cases/mail/Empty"
    printf 'From someone@example.com Mon Mar 13 09:15:02 2000\n\nbody\n' >"$cases/mail/Mbox"
    ln -s Converted "$cases/mail/Link"
    mkfifo "$cases/mail/Pipe"
    message two >"$cases/mail/Taken"
    : >"$cases/pop/Taken"
    # A link where a directory above a POP directory goes, and a file.
    message three >"$cases/mail/Blocked.sbd/Folder"
    ln -s nowhere "$cases/pop/Blocked.sbd"
    message three >"$cases/mail/Filed.sbd/Folder"
    : >"$cases/pop/Filed.sbd"
    message four >"$cases/mail/folder2pop-tree.staging/Folder"
    message five >"$cases/mail/$(printf 'd%.0s' {1..250})/Folder"
    # A directory whose path, with the tree's, reaches 4096 bytes.
    local deep=$cases/mail/Deep
    while [ ${#deep} -lt 4096 ]; do deep=$deep/$(printf 'e%.0s' {1..200}); done
    mkdir -p "$deep"
    got=0
    "${run[@]}" "$cases/mail" "$cases/pop" 2>"$scratch/cases.txt" || got=$?
    [ "$got" -eq 3 ] || fail "exit status $got, not 3, from: $(cat "$scratch/cases.txt")"
    tail -n 1 "$scratch/cases.txt" | grep -qE 'Failed: [1-9][0-9]*\.$' ||
        fail "the totals of a run with failures: $(tail -n 1 "$scratch/cases.txt")"
    ! grep -q '^Error: ' "$scratch/cases.txt" ||
        fail "a message after the totals of status 3: $(cat "$scratch/cases.txt")"
    awk '$1 == 3 && index($0, "Failed:") { found = 1 } END { exit !found }' \
        "$scratch/lines.txt" || fail "EXIT STATUS does not quote Failed: for 3"
    [ "$(grep -cE ': (\.+ )?failed, ' "$scratch/cases.txt")" -eq 7 ] ||
        fail "not seven failures: $(cat "$scratch/cases.txt")"
    check_endings "$scratch/cases.txt"

    # Status 4, and the display under DIAGNOSTICS: a POP file past the file
    # size limit stops the run. Its path shows the time.
    mkdir -p "$scratch/limited/mail" "$scratch/limited/pop"
    { message small; echo 'From - Mon Mar 13 09:15:02 2000'; head -c 4000 /dev/zero | tr '\0' x
      echo; } >"$scratch/limited/mail/Inbox"
    check_status 4 bash -c 'cd "$1" && shift && ulimit -f 1 && exec "$@" mail pop' - \
        "$scratch/limited" "${run[@]}"
    check_endings "$scratch/stderr"
    source_displays DIAGNOSTICS | sed -n '1,/^    File too large$/p' | unname \
        >"$scratch/stopped.expected"
    tail -n +3 "$scratch/stderr" | unname >"$scratch/stopped.txt"
    diff "$scratch/stopped.expected" "$scratch/stopped.txt" >"$scratch/stopped.diff" ||
        fail "the display in DIAGNOSTICS is not what the program prints: $(cat "$scratch/stopped.diff")"
}

case $name in
    folder2pop) check_folder2pop_page ;;
    folder2pop-tree) check_tree_page ;;
    *) fail "no checks for the page $name.1" ;;
esac
