# Reads CTest's LastTest.log and prints, for each test that did not pass, the lines that say why:
# GoogleTest's failure reports (a few lines from each "Failure"), its FAILED lines, and the last
# lines of the output when there is no such report (a crash, a time limit). The whole output of a
# failed test is printed by CTest above; this digest stands at the end of the run, where a log cut
# short in its middle still shows it.
function flush_test(status,    i, n) {
  if (name == "" || status ~ /^Test Passed/) return
  print "== " name ": " status
  n = 0
  for (i = 1; i <= kept && n < 60; i++) { print "   " keep[i]; n++ }
  if (kept == 0)
    for (i = (lines > 15 ? lines - 14 : 1); i <= lines; i++) print "   " tail[i % 15]
}
/^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); kept = 0; lines = 0; inout = 0; next }
/^Output:$/ { inout = 1; getline; if ($0 !~ /^-+$/) tail[++lines % 15] = $0; next }
/^<end of output>$/ { inout = 0; next }
inout {
  tail[++lines % 15] = $0
  if ($0 ~ /: Failure$/ || $0 ~ /^\[  FAILED  \] [^0-9]/) { take = 8 }
  else if ($0 ~ /^\[ *(RUN|OK|PASSED|----------|==========) /) { take = 0 }
  if (take > 0) { keep[++kept] = $0; take-- }
  next
}
/^Test (Passed|Failed|Not Run)|^Test .*[Tt]imeout|^\*\*\*/ { flush_test($0); name = "" }
