#!/usr/bin/env bash
# Runs a Windows program of the build under Wine with the build's prefix and DLL folder.
# Used as the cross-compiling emulator, so CTest and test discovery go through it.
#
# The program's output goes through files, not straight to the caller's pipes: Wine may start
# helper processes (desktop, services) that inherit the handles and outlive the program, and a
# caller waiting for the end of a pipe would then wait for them too.
build=${GRIMVALE_BUILD_DIR:-@GRIMVALE_BUILD_DIR@}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
export WINEPATH="Z:${build//\//\\}\\bin${WINEPATH:+;$WINEPATH}"
# Mesa's shader disk cache writes from a thread of its own, which Wine at times kills together
# with the whole process when a program that compiled shaders exits: no cache for test runs.
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
/usr/lib/wine/wine64 "$@" >"$out" 2>"$err" </dev/null
rc=$?
cat "$out"
cat "$err" >&2
# In a test run, programs print from their first line, unbuffered (the game prints its boxes): one
# that failed without a byte never got going, which is Wine's start failing rather than the test's.
# Said so; the failure stands.
if [ -n "${GRIMVALE_UNATTENDED:-}" ] && [ $rc -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-run: $1 ended with $rc without printing anything (a test program that prints nothing was not started)" >&2
fi
exit $rc
