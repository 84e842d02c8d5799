# Sourced by the scripts that run the Windows build under Wine: quiet Wine,
# no Mono or Gecko prompts, and a prefix of its own whose display driver is
# Wine's null driver, so that windows can be made without an X server (the
# Windows xlhost makes Excel's windows; the platform test makes fake ones).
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
