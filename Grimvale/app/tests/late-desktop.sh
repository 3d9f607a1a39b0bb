#!/usr/bin/env bash
# A cold start of the game on a Wine whose desktop process starts late, and on one whose display
# driver is missing: each start runs under a wineserver of its own, on a copy of the run's prefix.
#
# On a busy machine Wine's desktop process (explorer.exe) can take longer to start than the 10 s a
# new process waits for it; that process then never gets a display driver and every window it asks
# for is refused without a reason. Here LateDesktop.exe stands in for a desktop process that never
# comes up, so that the game meets Wine's own wait and refusal. Either way the game ends at once,
# saying Wine's reason, in words where no box can open.
#
# Usage: late-desktop.sh BUILD_DIR LATE_DESKTOP_EXE
set -u
build=$1 stand_in=$2
prefix=${WINEPREFIX:?WINEPREFIX: the prefix of the test run}
dir=$build/late-desktop
failures=0

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

copy_prefix() {
  # Wine's programs and libraries in the Windows folder are linked (Wine only reads them, as the
  # copy is of the same Wine), every other file copied: the registry and the settings files are
  # written by the copy's own server and programs. The desktop process's file is replaced, never
  # written through.
  rm -rf "$dir"
  mkdir -p "$dir/prefix/drive_c" "$dir/game/Bin"
  (cd "$prefix" && for entry in * .[!.]*; do
     [ -e "$entry" ] && [ "$entry" != drive_c ] && cp -a "$entry" "$dir/prefix/"
   done)
  (cd "$prefix/drive_c" && for entry in *; do
     if [ "$entry" = windows ]; then cp -al windows "$dir/prefix/drive_c/"; else cp -a "$entry" "$dir/prefix/drive_c/"; fi
   done)
  (cd "$prefix/drive_c/windows" && find . -type f ! -iname '*.dll' ! -iname '*.exe' -print0) |
    while IFS= read -r -d '' file; do
      cp --remove-destination -p "$prefix/drive_c/windows/$file" "$dir/prefix/drive_c/windows/$file"
    done
  cp "$build/bin/Grimvale.exe" "$dir/game/Bin/"
  printf '[Video]\r\nFullscreen=0\r\nDeviceWidth=640\r\nDeviceHeight=480\r\n' > "$dir/game/Bin/Grimvale.ini"
}

# Processor ticks of every process of the copy's prefix (its server, the game, Wine's helpers);
# whether a process belongs to it is read once from its environment.
declare -A in_copy
prefix_ticks() {
  local total=0 pid fields
  for pid in /proc/[0-9]*; do
    if [ -z "${in_copy[$pid]:-}" ]; then
      if { tr '\0' '\n' < "$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$dir/prefix"; then
        in_copy[$pid]=1
      else
        in_copy[$pid]=0
      fi
    fi
    [ "${in_copy[$pid]}" = 1 ] || continue
    { read -ra fields < "$pid/stat"; } 2>/dev/null || continue
    total=$((total + fields[13] + fields[14]))
  done
  echo "$total"
}

# Whether the game's Wine process has ended (it stays a zombie until waited for).
ended() { [ ! -e "/proc/$game" ] || [ "$(awk '{ print $3 }' "/proc/$game/stat" 2>/dev/null)" = Z ]; }

# Starts the game cold on the copy (its output in $dir/err.txt), with the environment changes
# given, and waits for its end while the copy's Wine makes progress (its timeline grows or its
# processes use the processor): gives up after 60 s without progress, or 600 s in all. Sets rc.
run_game() {
  WINEPREFIX="$dir/prefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1
  WINEPREFIX="$dir/prefix" /usr/lib/wine/wineserver -w
  rm -f "$dir/timeline.txt"
  WINEPREFIX="$dir/prefix" WINEPATH="$(windows_path "$build/bin")" MESA_SHADER_CACHE_DISABLE=true \
    GRIMVALE_TIMELINE="$(windows_path "$dir/timeline.txt")" \
    "$@" /usr/lib/wine/wine64 "$(windows_path "$dir/game/Bin/Grimvale.exe")" >"$dir/out.txt" 2>"$dir/err.txt" </dev/null &
  game=$!
  local start=$SECONDS quiet_since=$SECONDS size=-1 ticks=-1 now_size now_ticks
  until ended; do
    now_size=$(stat -c %s "$dir/timeline.txt" 2>/dev/null || echo 0)
    now_ticks=$(prefix_ticks)
    if [ "$now_size" != "$size" ] || [ "$now_ticks" != "$ticks" ]; then
      size=$now_size ticks=$now_ticks quiet_since=$SECONDS
    fi
    if [ $((SECONDS - quiet_since)) -ge 60 ] || [ $((SECONDS - start)) -ge 600 ]; then
      fail "gave up waiting for the game's end after $((SECONDS - start)) s"
      break
    fi
    sleep 0.2
  done
  WINEPREFIX="$dir/prefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1
  wait "$game"
  rc=$?
}

count() { grep -cF -- "$1" "$2" 2>/dev/null; }

# Checks a start that was refused its window for Wine's reason (given without its full stop):
# ended with 1, said once why (in the timeline too), asked no window again, made none.
expect_refused() {
  local why="The game window could not be created (CreateWindowEx): $1."
  [ "$rc" -eq 1 ] || fail "the game ended with $rc, not 1"
  [ "$(count "$why" "$dir/err.txt")" = 1 ] || fail "Wine's reason not said once: $why"
  [ "$(count "The game cannot start." "$dir/err.txt")" = 1 ] || fail "the start's failure not said once"
  [ "$(count "window refused: $1" "$dir/timeline.txt")" = 1 ] || fail "the refusal not in the timeline once"
  [ "$(count "asked again" "$dir/timeline.txt")" = 0 ] || fail "the window was asked for again"
  ! grep -qx '[0-9.]* window' "$dir/timeline.txt" || fail "a window was made"
}

show_evidence() {
  echo "--- timeline"; cat "$dir/timeline.txt" 2>/dev/null
  echo "--- the game's error output"; tail -20 "$dir/err.txt" 2>/dev/null
}

copy_prefix
system="$dir/prefix/drive_c/windows/system32"

echo "== The desktop process has not started: Wine's reason, in words, as no box can open"
# The copy's registry asks for the desktop process's file, which is LateDesktop.exe.
rm -f "$system/explorer.exe"
cp "$stand_in" "$system/explorer.exe"
printf '\n[Software\\\\Wine\\\\DllOverrides] 1797502072\n"explorer.exe"="native"\n' >> "$dir/prefix/user.reg"
# Attended: the game's box opens for a player, where it can.
run_game env -u GRIMVALE_UNATTENDED -u GRIMVALE_REAL_MESSAGE_BOXES
expect_refused "Wine's desktop process had not started in time, so Wine loaded no display driver for the game (Wine: \"The explorer process failed to start.\"); start the game again"
[ $failures -eq 0 ] || show_evidence

echo "== Wine's display driver is missing: Wine's own reason"
before=$failures
# Wine's own desktop process, with a display driver named in the copy's registry that does not exist.
rm -f "$system/explorer.exe"
ln "$prefix/drive_c/windows/system32/explorer.exe" "$system/explorer.exe"
sed -i '/^"explorer.exe"="native"$/d' "$dir/prefix/user.reg"
printf '\n[Software\\\\Wine\\\\Drivers] 1797502072\n"Graphics"="grimvale-missing"\n' >> "$dir/prefix/user.reg"
run_game env
reason=$(grep -o 'Wine could not load its display driver (Wine: "[^"]*")' "$dir/err.txt" | head -1)
[ -n "$reason" ] || fail "Wine's own reason not said"
[ -z "$reason" ] || expect_refused "$reason"
[ $failures -eq $before ] || show_evidence

if [ $failures -eq 0 ]; then
  rm -rf "$dir"
  echo "passed"
  exit 0
fi
echo "$failures failure(s); the copy is kept in $dir"
exit 1
