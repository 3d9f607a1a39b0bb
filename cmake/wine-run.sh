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
# with status 1 before it has run a line of its own, whatever the program. The rule of the test
# driver's starts holds here too (GameDriver.h, StartWithOneMoreTry): a start refused before the
# program ran is made once more, said, and added to the run's list of starts made again (the file
# GRIMVALE_RESTARTS names, printed by the test script at the end); a program that ran and failed
# always printed first, and its failure stands.
for attempt in 1 2; do
  /usr/lib/wine/wine64 "$@" >"$out" 2>"$err" </dev/null
  rc=$?
  if [ -z "${GRIMVALE_UNATTENDED:-}" ] || [ $rc -ne 1 ] || [ -s "$out" ] || [ -s "$err" ] || [ $attempt -eq 2 ]; then
    break
  fi
  note="wine-run: $*: Wine ended it with status 1 before it printed anything (not started); started again"
  echo "$note" >&2
  [ -z "${GRIMVALE_RESTARTS:-}" ] || echo "$note" >> "$GRIMVALE_RESTARTS"
done
cat "$out"
cat "$err" >&2
exit $rc
