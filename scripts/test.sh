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
# Sound goes to a null ALSA sink: there is no sound device here.
export ALSA_CONFIG_PATH="$build/asound.conf"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$ALSA_CONFIG_PATH"

display=${GRIMVALE_TEST_DISPLAY:-}
if [ -z "$display" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=$n; break; }
  done
fi
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"

cleanup() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
  wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# One wineserver for the whole run; the first program creates the prefix.
/usr/lib/wine/wineserver -p >/dev/null 2>&1 &
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true

cd "$build"
# A test that times out gets one more run: a Wine prefix that is still settling can stall the first
# programs of a run. A test that hangs every time still fails.
ctest --output-on-failure -j "$(nproc)" --repeat after-timeout:2 "$@"
