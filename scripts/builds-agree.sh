#!/usr/bin/env bash
# The two builds agree: runs each call of tests/data/builds-agree.calls and of
# the Wine smoke table (scripts/wine-smoke.sh) through the Linux xlhost and
# through the Windows xlhost.exe under Wine, and requires the same exit code
# and the same output.
#   scripts/builds-agree.sh [linux-build-dir] [windows-build-dir]
# Exit code: 0 when every call agrees, 1 when one does not, 2 when a build or
# Wine is missing.
set -u
cd "$(dirname "$0")/.."
linux=${1:-build/linux}/xlhost
windows=${2:-build/windows}/xlhost.exe
for f in "$linux" "$windows"; do
    [[ -f $f ]] || { echo "builds-agree: $f is missing" >&2; exit 2; }
done
command -v wine >/dev/null || { echo "builds-agree: wine is not installed" >&2; exit 2; }
source scripts/wine-env.sh  # xlhost.exe makes its Excel windows

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The calls: the table's rows, then the argument column of the smoke cases.
{
    grep -v '^[[:space:]]*\(#\|$\)' tests/data/builds-agree.calls
    sed -n "/^CASES=\$(cat <<'EOF'\$/,/^EOF\$/p" scripts/wine-smoke.sh | sed '1d;$d' | cut -d'|' -f3- | sed 's/^ *//'
} >"$tmp/calls"

# Runs call number $1 (its arguments in $2) through both hosts. The list of
# registered functions is compared as a set: its order is the link order.
run() {
    local n=$1 args=$2 order=cat
    eval "set -- $args"
    [[ " $* " == *" --list "* ]] && order=sort
    "$linux" "$@" 2>/dev/null | $order >"$tmp/$n.linux"
    echo "${PIPESTATUS[0]}" >>"$tmp/$n.linux"
    wine "$windows" "$@" 2>/dev/null | tr -d '\r' | $order >"$tmp/$n.windows"
    echo "${PIPESTATUS[0]}" >>"$tmp/$n.windows"
}

# Wine starts slowly: four calls at a time.
n=0
while IFS= read -r args; do
    n=$((n + 1))
    run "$n" "$args" &
    if (( n % 4 == 0 )); then wait; fi
done <"$tmp/calls"
wait

failures=0
n=0
while IFS= read -r args; do
    n=$((n + 1))
    if cmp -s "$tmp/$n.linux" "$tmp/$n.windows"; then
        echo "same: xlhost $args"
    else
        failures=$((failures + 1))
        echo "DIFFERENT: xlhost $args"
        diff "$tmp/$n.linux" "$tmp/$n.windows" | sed 's/^/  /'
    fi
done <"$tmp/calls"

if ((failures)); then
    echo "builds-agree: $failures call(s) answered differently (< Linux, > Windows; the last line is the exit code)" >&2
    exit 1
fi
echo "builds-agree: all $n calls answered the same"
