#!/usr/bin/env bash
# Runs a program under Wine the given number of times in a row and fails unless every run ends
# with exit code 0 (a process killed at its end shows as 128 + the signal, 137 for SIGKILL).
# Usage: exit-test.sh wine-run.sh program.exe runs
set -u
runner=$1 program=$2 runs=$3
failed=0
start=$(date +%s.%N)
for i in $(seq "$runs"); do
  "$runner" "$program" >/dev/null 2>"${TMPDIR:-/tmp}/exit-test.$$.err"
  rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "run $i ended with exit status $rc"
    cat "${TMPDIR:-/tmp}/exit-test.$$.err"
    failed=$((failed + 1))
  fi
done
rm -f "${TMPDIR:-/tmp}/exit-test.$$.err"
end=$(date +%s.%N)
echo "$((runs - failed)) of $runs runs ended with exit code 0 ($(awk "BEGIN { printf \"%.1f\", $end - $start }") s)"
[ "$failed" -eq 0 ]
