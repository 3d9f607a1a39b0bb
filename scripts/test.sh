#!/usr/bin/env bash
# Runs every test of the x86_64 build under Wine: starts a virtual display and one persistent
# wineserver for the run, runs CTest, and stops both again, also on failure.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
[ -f "$build/CTestTestfile.cmake" ] || { echo "no build in $build: run scripts/setup.sh first" >&2; exit 2; }

export GRIMVALE_UNATTENDED=1
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Every start of a program that the test tools made again (see cmake/wine-run.sh) is listed here,
# and the list printed at the end of the run.
export GRIMVALE_RESTARTS="$build/restarts.txt"
: > "$GRIMVALE_RESTARTS"
# Sound goes to a null ALSA sink: there is no sound device here.
export ALSA_CONFIG_PATH="$build/asound.conf"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$ALSA_CONFIG_PATH"

display=${GRIMVALE_TEST_DISPLAY:-}
screen=(-screen 0 1280x1024x24 -nolisten tcp)
if [ -n "$display" ]; then
  Xvfb ":$display" "${screen[@]}" >/dev/null 2>&1 &
  xvfb_pid=$!
else
  # The server takes a free display number itself and says which, so that two runs started
  # together never share a display (nor its windows and pointer).
  display_file=$(mktemp)
  Xvfb -displayfd 3 "${screen[@]}" 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  display=$(tr -dc '0-9' < "$display_file")
  rm -f "$display_file"
  [ -n "$display" ] || { echo "the virtual display did not start" >&2; exit 2; }
fi
export DISPLAY=":$display"

cleanup() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
  wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# A new prefix is made by its first program, under a wineserver of that program's own (a
# persistent one cannot start on a prefix that does not exist yet); that server is let end. Then
# one persistent wineserver serves the whole run, and a first program under it starts the prefix's
# services (some seconds), so that the tests' programs start on a settled prefix.
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p >/dev/null 2>&1
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true

cd "$build"
# The folders that failed tests keep (programtest-failed/) are this run's only: an earlier run's
# are moved aside, replacing those of the run before it.
if [ -d programtest-failed ]; then
  rm -rf programtest-failed.previous
  mv programtest-failed programtest-failed.previous
fi
# Test programs whose cases are listed when the tests run are listed here first with every case:
# GoogleTest's filter would narrow the lists kept for later runs too.
env -u GTEST_FILTER ctest -N >/dev/null
ctest --output-on-failure -j "$(nproc)" "$@"
rc=$?
if [ $rc -ne 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
  echo "Why the tests that did not pass failed (their whole output is above):"
  awk -f "$root/scripts/failure-digest.awk" Testing/Temporary/LastTest.log
fi
if [ -s "$GRIMVALE_RESTARTS" ]; then
  echo "Starts made again in this run ($(wc -l < "$GRIMVALE_RESTARTS")), listed in $GRIMVALE_RESTARTS:"
  cat "$GRIMVALE_RESTARTS"
else
  echo "No start was made again in this run."
fi
exit $rc
