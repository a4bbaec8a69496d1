#!/usr/bin/env bash
# The manual page renders without a warning, names the project's version and
# the date NEWS gives it, shows every exit status with the very message the
# program prints for it, quotes only reasons the program can print, and shows
# the failure of a run into a missing directory as the program prints it.
# Usage: check_manual_page.sh PROGRAM PAGE VERSION FOLDER SCRATCH_PARENT
#        SOURCE_PAGE [EMULATOR...]
source "$(dirname "$0")/lib.sh"
program=$1 page=$2 version=$3 folder=$4 source_page=$6
emulator=("${@:7}")
# The program as it is started.
run=("${emulator[@]}" "$program")
need groff groff-base
need man man-db
need perl perl-base
make_scratch "$5"

# The page of the source tree and the one the build made from it.
for rendered in "$source_page" "$page"; do
    warnings=$(groff -mandoc -ww -z "$rendered" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $rendered: $warnings"
    warnings=$(man --warnings -l "$rendered" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $rendered: $warnings"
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
    EXAMPLES DIAGNOSTICS LIMITS "SEE ALSO" CAVEATS; do
    has_line "$section" || fail "the page has no section $section"
done
grep -v '^$' "$scratch/page.txt" | tail -n 1 | grep -qF "folder2pop $version" ||
    fail "the page's footer does not name version $version"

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
check_status 2 "${run[@]}" "$scratch/no-such-folder" "$scratch"
check_status 3 "${run[@]}" "$folder" "$(printf '%0243d' 0)"
check_status 4 "${run[@]}" "$folder" "$scratch/no-such-directory"
# A file size limit makes the write of a POP file fail halfway.
{ echo 'From - Mon Mar 13 09:15:02 2000'; head -c 4000 /dev/zero | tr '\0' x; echo; } \
    >"$scratch/big-folder"
mkdir "$scratch/pop5" "$scratch/pop6"
check_status 5 bash -c 'ulimit -f 1; exec "$@"' - \
    "${run[@]}" "$scratch/big-folder" "$scratch/pop5"
# Reading one's own memory at offset 0 opens fine and fails with EIO.
check_status 6 "${run[@]}" /proc/self/mem "$scratch/pop6"
# Text without a single separator line is no folder of messages.
echo 'no separator line here' >"$scratch/no-messages"
check_status 7 "${run[@]}" "$scratch/no-messages" "$scratch"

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
# library's, or the one for a folder cut short.
perl -e 'for (1..150) { $! = $_; print "$!\n" }' >"$scratch/reasons.txt"
echo 'The file became shorter while it was read.' >>"$scratch/reasons.txt"
tr '\n' ' ' <"$scratch/intro.txt" | grep -o '"[^"]*"' | tr -d '"' \
    >"$scratch/quoted.txt" || true
[ -s "$scratch/quoted.txt" ] || fail "DIAGNOSTICS quotes no reason"
while IFS= read -r reason; do
    grep -qxF -- "$reason" "$scratch/reasons.txt" ||
        fail "DIAGNOSTICS quotes a reason the program never prints: $reason"
done <"$scratch/quoted.txt"

# The display is what a run into a missing directory prints after its banner
# and its dot, but for the name of the POP file, which tells the time.
printf 'From - Mon Mar 13 09:15:02 2000\nSubject: one\n\nbody\n' \
    >"$scratch/one-message"
got=0
(cd "$scratch" && exec "${run[@]}" one-message pop) 2>"$scratch/stderr" || got=$?
[ "$got" -eq 4 ] || fail "exit status $got, not 4, from a run into a missing directory"
sed -n '/^\.$/,$p' "$scratch/stderr" | sed '1s/^\.$//; s/^ *//; s/ *$//' |
    sed -E 's/[A-Z0-9]{8}\.POP$/NNNNNNNN.POP/' >"$scratch/shown.txt"
sed -E 's/[A-Z0-9]{8}\.POP$/NNNNNNNN.POP/' "$scratch/display.txt" >"$scratch/shown.expected"
diff "$scratch/shown.expected" "$scratch/shown.txt" >"$scratch/shown.diff" ||
    fail "the display in DIAGNOSTICS is not what the program prints: $(cat "$scratch/shown.diff")"
