#!/usr/bin/env bash
# Runs a Windows program of the build under Wine with the build's prefix and DLL folder.
# Used as the cross-compiling emulator, so CTest and test discovery go through it.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${GRIMVALE_BUILD_DIR:-@GRIMVALE_BUILD_DIR@}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
export WINEPATH="Z:${build//\//\\}\\bin${WINEPATH:+;$WINEPATH}"
exec /usr/lib/wine/wine64 "$@"
