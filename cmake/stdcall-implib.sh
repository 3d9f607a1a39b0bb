#!/usr/bin/env bash
# 32-bit DLLs export undecorated names (--kill-at), and so does the import library that the
# linker writes, while callers refer to the decorated stdcall names (_Name@N). This rewrites the
# import library from the .def file with each name decorated as the DLL's own symbol table
# shows it, keeping the undecorated export names.
#   stdcall-implib.sh <triple> <dll> <def> <implib>
set -euo pipefail
triple=$1 dll=$2 def=$3 implib=$4
symbols=$("$triple-nm" "$dll" 2>/dev/null | awk '{print $NF}' | grep '^_.*@[0-9]*$' || true)
decorated=$(mktemp)
trap 'rm -f "$decorated"' EXIT
while IFS= read -r line; do
  name=$(printf '%s' "$line" | sed -e 's/;.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//')
  case "$name" in
    ""|LIBRARY*|EXPORTS*) printf '%s\n' "$line" ;;
    *) full=$(printf '%s\n' "$symbols" | grep -m1 "^_${name}@[0-9]*\$" || true)
       if [ -n "$full" ]; then printf '  %s\n' "${full#_}"; else printf '  %s\n' "$name"; fi ;;
  esac
done < "$def" > "$decorated"
"$triple-dlltool" -d "$decorated" -l "$implib" -D "$(basename "$dll")" -k
