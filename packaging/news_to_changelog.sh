#!/usr/bin/env bash
# Writes NEWS as a Debian changelog: each "Version X (date)" heading becomes
# the heading of an entry, the entry's items are kept line for line, and a
# trailer names the maintainer and the date of the version.
# Usage: news_to_changelog.sh NEWS MAINTAINER_FILE OUTPUT
set -euo pipefail
export LC_ALL=C
news=$1 maintainer=$(<"$2") output=$3

version='' date='' blanks=0
trailer()
{
    [ -n "$version" ] || return 0
    printf '\n -- %s  %s\n' "$maintainer" "$date"
}

{
    while IFS= read -r line || [ -n "$line" ]; do
        if [[ $line =~ ^Version\ ([^ ]+)\ \((.+)\)$ ]]; then
            [ -z "$version" ] || { trailer; echo; }
            version=${BASH_REMATCH[1]}
            date=$(date -u -R -d "${BASH_REMATCH[2]}") ||
                { echo "NEWS: no date in: $line" >&2; exit 1; }
            printf 'folder2pop (%s) unstable; urgency=medium\n\n' "$version"
            blanks=-1
        elif [ -z "$version" ]; then
            continue  # the lines before the first version
        elif [ -z "$line" ]; then
            [ "$blanks" -lt 0 ] || blanks=$((blanks + 1))
        else
            # Blank lines inside an entry are kept, those at its ends dropped.
            [ "$blanks" -le 0 ] || printf '\n%.0s' $(seq "$blanks")
            printf '%s\n' "$line"
            blanks=0
        fi
    done <"$news"
    [ -n "$version" ] || { echo "NEWS: no \"Version X (date)\" heading" >&2; exit 1; }
    trailer
} >"$output"
