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
# In a test run, every program prints from its first line, unbuffered (the test programs their
# first line, the game its boxes). Now and then, on a busy machine, Wine ends a program at its start
# with status 1 before it has run a line of its own, whatever the program: such a start, and only
# that one, is made once more, and said in the output. A program that ran and failed always printed
# first, and its failure stands.
note=
for attempt in 1 2; do
  /usr/lib/wine/wine64 "$@" >"$out" 2>"$err" </dev/null
  rc=$?
  if [ -z "${GRIMVALE_UNATTENDED:-}" ] || [ $rc -ne 1 ] || [ -s "$out" ] || [ -s "$err" ] || [ $attempt -eq 2 ]; then
    break
  fi
  note="wine-run: Wine ended $1 with status 1 before it printed anything (not started); started again"
done
[ -z "$note" ] || echo "$note" >&2
cat "$out"
cat "$err" >&2
exit $rc
