# Sourced by the scripts that run the Windows build under Wine: quiet Wine,
# no Mono or Gecko prompts, and a prefix of its own whose display driver is
# Wine's null driver, so that windows can be made without an X server (the
# Windows xlhost makes Excel's windows; the platform test makes fake ones).
# A program that crashes ends at once with a failing exit code: its
# "debugger" is a command that exits, in place of Wine's own, which shows a
# dialog or writes into the program's output and can hang.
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
if [[ ! -f $WINEPREFIX/.no-crash-dialog ]]; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d 'cmd.exe /c exit 1' /f \
        >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.no-crash-dialog"
fi
