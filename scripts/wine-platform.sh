#!/usr/bin/env bash
# Runs the Windows platform layer's own test under Wine: Excel's object model
# reached through fake Excel windows. Windows need a display driver; the test
# uses Wine's null driver in a prefix of its own, so no X server is needed.
#   scripts/wine-platform.sh [build-dir]        (default: build/windows)
set -u
cd "$(dirname "$0")/.."
build=${1:-build/windows}
exe=$build/windows_platform_test.exe
[[ -f $exe ]] || { echo "wine-platform: $exe is missing" >&2; exit 2; }
command -v wine >/dev/null || { echo "wine-platform: wine is not installed" >&2; exit 2; }
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX=${ORVANDEL_WINE_NODISPLAY:-${XDG_CACHE_HOME:-$HOME/.cache}/orvandel-wine-nodisplay}
if [[ ! -f $WINEPREFIX/.null-display ]]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.null-display"
fi
wine "$exe"
