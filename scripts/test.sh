#!/usr/bin/env bash
# Runs every test: the Linux tests, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzzer for two minutes under both, the tests
# under ThreadSanitizer, the export checks of both modules, and the Windows
# .xll loaded under Wine by the Windows xlhost, on one and on several
# calculation threads.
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

# Runs one check and adds it to the totals.
run_check() {
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $*"; fi
}

echo "== No thread_local with a destructor in the add-in's or host's sources"
run_check scripts/check-thread-locals.sh --self-test
run_check scripts/check-thread-locals.sh

echo "== Linux build and tests"
cmake --preset linux >/dev/null
cmake --build build/linux -j "$jobs"
run_ctest linux

echo "== Sanitizer build and tests"
cmake --preset linux-asan >/dev/null
cmake --build build/linux-asan -j "$jobs" --target orvandel_tests
run_ctest linux-asan

echo "== Fuzzer: every registered function with random arguments (AddressSanitizer+UBSan)"
cmake --build build/linux-asan -j "$jobs" --target orvandel_fuzz
if build/linux-asan/orvandel_fuzz --seconds "${FUZZ_SECONDS:-120}" --seed "${FUZZ_SEED:-1}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAILED: fuzzer"
fi

echo "== ThreadSanitizer build and tests"
cmake --preset linux-tsan >/dev/null
cmake --build build/linux-tsan -j "$jobs" --target orvandel_tests
run_ctest linux-tsan

echo "== Windows build, loaded under Wine"
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"
for check in "scripts/check-exports.sh build/linux/Orvandel.so build/windows/Orvandel.xll" \
             "scripts/wine-smoke.sh build/windows" \
             "scripts/builds-agree.sh build/linux build/windows" \
             "scripts/wine-platform.sh build/windows" \
             "scripts/wine-threads.sh build/linux build/windows"; do
  run_check $check
done

echo "summary: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
