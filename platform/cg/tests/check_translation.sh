#!/usr/bin/env bash
# Translates the table of Cg programs with cgtranslate (under Wine, one run for the whole table)
# and checks the results:
#   programs/*.vp.cg, *.fp.cg  must compile; glslangValidator must accept the GLSL, and every
#                              vertex shader must link with every fragment shader;
#   programs/errors/*.cg       must not compile, with a listing that holds the text of their
#                              first line "// expect: TEXT".
# A crash of the translator leaves results missing and fails the test.
# Usage: check_translation.sh RUNNER TRANSLATOR PROGRAMS_DIR WORK_DIR
set -uo pipefail
runner=$1 translator=$2 programs=$3 work=$4
rm -rf "$work" && mkdir -p "$work/in" "$work/out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }

# The built-in grass programs are part of the table, taken from their header.
python3 - "$programs/../../../../include/Cg/GrassShaders.h" "$work/in" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
for name, out in (("kGrassVertexProgram", "grass.vp.cg"), ("kGrassFragmentProgram", "grass.fp.cg")):
    source = re.search(name + r'\[\] = R"\((.*?)\)";', text, re.S).group(1)
    open(sys.argv[2] + "/" + out, "w").write(source)
PY

good=("$work"/in/*.cg "$programs"/*.cg)
bad=("$programs"/errors/*.cg)
inputs=()
for source in "${good[@]}" "${bad[@]}"; do inputs+=("$(windows_path "$source")"); done
"$runner" "$translator" -batch "$(windows_path "$work/out")" "${inputs[@]}"
rc=$?
[ $rc -eq 0 ] || fail "cgtranslate -batch exit code $rc"

vertex=() fragment=()
for source in "${good[@]}"; do
  name=$(basename "$source" .cg) out="$work/out/$name"
  if [ ! -f "$out.status" ]; then fail "$name: no result"; continue; fi
  if [ "$(cat "$out.status")" != 0 ]; then fail "$name: does not compile"; cat "$out.log"; continue; fi
  shader=$(ls "$out".vert "$out".frag 2>/dev/null)
  if ! glslangValidator "$shader" >"$out.glslang" 2>&1; then
    fail "$name: glslangValidator rejects the GLSL"; cat "$out.glslang"; continue
  fi
  case $shader in *.vert) vertex+=("$shader");; *) fragment+=("$shader");; esac
  echo "ok: $name"
done

for v in "${vertex[@]}"; do
  for f in "${fragment[@]}"; do
    glslangValidator -l "$v" "$f" >"$work/link.log" 2>&1 || { fail "link $(basename "$v") + $(basename "$f")"; cat "$work/link.log"; }
  done
done
echo "linked ${#vertex[@]} x ${#fragment[@]} pairs"

for source in "${bad[@]}"; do
  name=$(basename "$source" .cg) out="$work/out/$name"
  expect=$(head -n 1 "$source" | sed -n 's|^// expect: ||p')
  if [ ! -f "$out.status" ]; then fail "$name: no result"; continue; fi
  if [ "$(cat "$out.status")" != 1 ]; then fail "$name: compiled, expected an error"; continue; fi
  if ! grep -qF -- "$expect" "$out.log"; then fail "$name: listing lacks \"$expect\""; cat "$out.log"; continue; fi
  echo "ok: $name fails with: $(grep -m1 error "$out.log")"
done

[ $failures -eq 0 ] && echo "all translations checked" || echo "$failures failures"
exit $((failures > 0))
