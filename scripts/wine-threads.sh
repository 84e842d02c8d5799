#!/usr/bin/env bash
# The Windows build on several calculation threads, under Wine:
#  1. windows_thread_objects_test.exe: per-thread objects are destroyed whole
#     when their thread ends (in a program and in a DLL) and at unload;
#  2. windows_life_cycle_test.exe: Orvandel.xll opened, called from threads
#     ended and made, closed, reopened and unloaded for real, after which the
#     program must end within its time limit; loaded and unloaded many times
#     without keeping memory;
#  3. a table of calls — the valid call of every thread-safe function from
#     tests/threads_test.cpp on its Data sheet, the regular expressions of
#     tests/data/threads-regex.calls and GROUPS with regular-expression group
#     types — run by xlhost.exe --threads 2 and --threads 8 in several
#     processes at once (each call on new threads that end after it), each
#     output compared byte for byte with the Linux xlhost's for the same
#     calls. A difference, a failure text, a crash (which may cut the output
#     short) or a hang fails.
#   scripts/wine-threads.sh [linux-build-dir] [windows-build-dir]
#   WINE_THREADS_PROCESSES (default 6): processes for each thread count.
# Exit code: 0 when all agree, 1 when not, 2 when a build or Wine is missing.
set -u
cd "$(dirname "$0")/.."
linux=${1:-build/linux}
windows=${2:-build/windows}
processes=${WINE_THREADS_PROCESSES:-6}
for f in "$linux/xlhost" "$windows/xlhost.exe" "$windows/Orvandel.xll" "$windows/windows_thread_objects_test.exe" \
         "$windows/windows_life_cycle_test.exe"; do
    [[ -f $f ]] || { echo "wine-threads: $f is missing" >&2; exit 2; }
done
command -v wine >/dev/null || { echo "wine-threads: wine is not installed" >&2; exit 2; }
source scripts/wine-env.sh  # no crash dialog: a crashed process ends

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

echo "-- per-thread objects"
if ! (cd "$windows" && wine ./windows_thread_objects_test.exe); then
    failures=$((failures + 1))
fi
# For comparison only: what a plain thread_local gets from the runtime.
(cd "$windows" && wine ./windows_thread_objects_test.exe --plain 2>&1 | head -1 | sed 's/^/note: /')

echo "-- life cycle"
(cd "$windows" && timeout 120 wine ./windows_life_cycle_test.exe Orvandel.xll)
case $? in
    0) ;;
    124) echo "FAILED: the life-cycle program did not end within 120 s"; failures=$((failures + 1)) ;;
    *) failures=$((failures + 1)) ;;
esac

# The Data sheet of tests/threads_test.cpp (FillData), as a CSV file.
{
    echo "Item,Category,Price,Qty,Date"
    paste -d, <(printf '%s\n' apple banana carrot cherry dates eggplant fennel garlic honey ice) \
        <(printf '%s\n' fruit fruit vegetable fruit fruit vegetable vegetable vegetable pantry frozen) \
        <(printf '%s\n' 1.25 0.5 0.8 6.4 4.99 2.1 1.75 0.35 8 3.6) \
        <(printf '%s\n' 40 120 75 12 30 '' 18 200 9 24) \
        <(seq 45306 45315)
} >"$tmp/data.csv"

# The calls: each sample {"caller", R"(formula)"[, R"(made first)"]} of the
# thread tests, then the regular expressions, then GROUPS.
{
    perl -ne 'print "--caller Data!$1\n", (defined $3 ? "$3\n" : ""), "$2\n"
                  if /^\s*\{"([A-Z0-9:]+)", R"\((.*?)\)"(?:, R"\((.*?)\)")?\},/' tests/threads_test.cpp
    echo "--caller Calc!A1"
    grep -v '^[[:space:]]*\(#\|$\)' tests/data/threads-regex.calls
    for n in $(seq 0 7 300); do echo "GROUPS(\"ab${n}cd\", 0, 0, \"[a-c]{1,$n}.\")"; done
    for t in '"\d+"' '"(\w)(\d)"' '"[[:alpha:]]+"' '"(?i)B\w"' '"\p{L}{2}"'; do
        echo "GROUPS(\"xy12pq345rs6 ÄbC ab😀b\", 0, 0, $t)"
        echo "GROUPS(\"xy12pq345rs6 ÄbC ab😀b\", -1, 0, $t)"
    done
} >"$tmp/calls"
samples=$(grep -c '^--caller Data!' "$tmp/calls")
if ((samples < 100)); then
    echo "wine-threads: only $samples calls read from tests/threads_test.cpp" >&2
    exit 1
fi
calls=$(grep -vc '^--caller' "$tmp/calls")
args=(--json --sheet "Data=$tmp/data.csv" --calls "$tmp/calls")

# Runs process $2 of $1 threads; its output, then its exit code.
run() {
    timeout 240 wine "$windows/xlhost.exe" --threads "$1" "${args[@]}" 2>"$tmp/$1.$2.err" | tr -d '\r' >"$tmp/$1.$2.out"
    echo "exit ${PIPESTATUS[0]}" >>"$tmp/$1.$2.out"
}

echo "-- $calls calls on 2 and 8 calculation threads, $processes processes each"
start=$SECONDS
for threads in 2 8; do
    "$linux/xlhost" --threads "$threads" "${args[@]}" 2>/dev/null >"$tmp/$threads.linux"
    echo "exit $?" >>"$tmp/$threads.linux"
done
# Four processes at a time: one on 8 threads keeps about two cores busy.
n=0
for i in $(seq 1 "$processes"); do
    for threads in 2 8; do
        run "$threads" "$i" &
        n=$((n + 1))
        if ((n % 4 == 0)); then wait; fi
    done
done
wait

for threads in 2 8; do
    if grep -q '"failure"' "$tmp/$threads.linux"; then
        echo "FAILED: the Linux xlhost on $threads threads reports a failure:"
        grep '"failure"' "$tmp/$threads.linux" | head -3 | sed 's/^/  /'
        failures=$((failures + 1))
    fi
    bad=0
    for i in $(seq 1 "$processes"); do
        out=$tmp/$threads.$i.out
        if ! cmp -s "$tmp/$threads.linux" "$out"; then
            bad=$((bad + 1))
            echo "FAILED: process $i on $threads threads: $(($(wc -l <"$out") - 1)) of $(($(wc -l <"$tmp/$threads.linux") - 1)) answer lines, $(tail -1 "$out")"
            diff "$tmp/$threads.linux" "$out" | head -6 | sed 's/^/  /'
            grep -m2 . "$tmp/$threads.$i.err" | sed 's/^/  stderr: /'
        fi
    done
    echo "$threads threads: $((processes - bad)) of $processes processes answered as Linux does"
    failures=$((failures + bad))
done
echo "($((SECONDS - start)) s)"

if ((failures)); then
    echo "wine-threads: $failures failure(s)" >&2
    exit 1
fi
echo "wine-threads: all passed"
