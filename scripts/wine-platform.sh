#!/usr/bin/env bash
# Runs the Windows platform layer's own test under Wine: Excel's object model
# reached through fake Excel windows and through the Windows xlhost's own
# (Wine's null display driver, scripts/wine-env.sh).
#   scripts/wine-platform.sh [build-dir]        (default: build/windows)
set -u
cd "$(dirname "$0")/.."
build=${1:-build/windows}
exe=$build/windows_platform_test.exe
[[ -f $exe ]] || { echo "wine-platform: $exe is missing" >&2; exit 2; }
command -v wine >/dev/null || { echo "wine-platform: wine is not installed" >&2; exit 2; }
source scripts/wine-env.sh
wine "$exe"
