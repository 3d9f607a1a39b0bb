# Reads CTest's LastTest.log and prints, for each test that did not pass, the lines that say why:
# GoogleTest's failure reports (a few lines from each "Failure", up to the next line of
# GoogleTest's own), the FAILED line that ends each failed case, and the last lines of the output
# when there is no such report or the output stops before GoogleTest's summary (a crash, a time
# limit). The summary's list of the failed cases is left out: each is named above it already. The
# whole output of a failed test is printed by CTest above; this digest stands at the end of the
# run, where a log cut short in its middle still shows it.
function flush_test(status,    i, n, from) {
  if (name == "" || status ~ /^Test Passed/) return
  print "== " name ": " status
  n = 0
  for (i = 1; i <= kept && n < 60; i++) { print "   " keep[i]; n++ }
  if (kept == 0 || !summary) {
    # The last lines, leaving out those just printed as part of a report.
    from = lines > 15 ? lines - 14 : 1
    if (kept > 0 && from <= lastkept) from = lastkept + 1
    for (i = from; i <= lines; i++) print "   " tail[i % 15]
    if (kept > 0) print "   (the output stops here, before GoogleTest's summary)"
  }
}
/^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); kept = 0; lines = 0; inout = 0; summary = 0; take = 0; lastkept = 0; next }
/^Output:$/ { inout = 1; getline; if ($0 !~ /^-+$/) tail[++lines % 15] = $0; next }
/^<end of output>$/ { inout = 0; next }
inout {
  tail[++lines % 15] = $0
  # GoogleTest's own lines: "[ RUN      ] ...", "[----------] ...", "[==========] ... ran." and so on.
  if ($0 ~ /^\[[ A-Z=-]+\] /) {
    take = 0
    if ($0 ~ /^\[=+\] .* ran\./) summary = 1
    # A failed case's own FAILED line ends with its time; the summary's list has none.
    if ($0 ~ /^\[  FAILED  \] .* \([0-9]+ ms\)$/) { keep[++kept] = $0; lastkept = lines }
  } else if ($0 ~ /: Failure$/) take = 8
  if (take > 0) { keep[++kept] = $0; lastkept = lines; take-- }
  next
}
/^Test (Passed|Failed|Not Run)|^Test .*[Tt]imeout|^\*\*\*/ { flush_test($0); name = "" }
