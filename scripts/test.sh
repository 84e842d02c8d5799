#!/usr/bin/env bash
# Runs every test: the Linux tests, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the export checks of both modules, and the
# Windows .xll loaded under Wine by the Windows xlhost.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
passed=0
failed=0

# Runs ctest on a preset and adds its counts to the totals.
run_ctest() {
  local preset=$1 log
  log=$(mktemp)
  set +e
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log" | grep -E 'tests passed|Failed|\*\*\*' 
  local rc=${PIPESTATUS[0]}
  set -e
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  rm -f "$log"
  [ "$rc" -eq 0 ] || { echo "$preset: tests failed"; }
}

echo "== Linux build and tests"
cmake --preset linux >/dev/null
cmake --build build/linux -j "$jobs"
run_ctest linux

echo "== Sanitizer build and tests"
cmake --preset linux-asan >/dev/null
cmake --build build/linux-asan -j "$jobs" --target orvandel_tests
run_ctest linux-asan

echo "== Windows build, loaded under Wine"
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"
for check in "scripts/check-exports.sh build/linux/Orvandel.so build/windows/Orvandel.xll" \
             "scripts/wine-smoke.sh build/windows" \
             "scripts/builds-agree.sh build/linux build/windows" \
             "scripts/wine-platform.sh build/windows"; do
  if $check; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $check"; fi
done

echo "summary: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
