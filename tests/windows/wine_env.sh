# Sourced by the Windows pass: Wine with a prefix of its own under the build folder, quiet.
# usage: . tests/windows/wine_env.sh BUILD_DIR
WINE=${WINE:-/usr/lib/wine/wine64}
export WINEPREFIX="$(cd "$1" && pwd)/wineprefix"
export WINEDEBUG=-all
# Wine's first start makes the prefix (some seconds); later starts reuse it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then "$WINE" cmd /c exit >/dev/null 2>&1 || true; fi
