#!/usr/bin/env bash
# The integration guide's script snippets, run as the guide shows them: every ```vbscript and
# ```jscript block of docs/integration.md is saved to a file and run with the 64-bit cscript
# against the registered option; its output must be the ```output block that follows it.
# Usage: guide-snippets.sh <guide.md>
set -uo pipefail
guide=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
winpath() { echo "Z:${1//\//\\}"; }

# Splits the guide into numbered snippet files and their expected outputs.
awk -v dir="$work" '
  /^```(vbscript|jscript)$/ { n++; lang = substr($0, 4); file = dir "/" n "." (lang == "vbscript" ? "vbs" : "js"); inside = 1; next }
  /^```output$/ && n { file = dir "/" n ".expected"; inside = 1; next }
  /^```/ { inside = 0; file = ""; next }
  inside && file != "" { print > file }
' "$guide"

failures=0
count=0
for snippet in "$work"/*.vbs "$work"/*.js; do
  [ -f "$snippet" ] || continue
  count=$((count + 1))
  expected=${snippet%.*}.expected
  name="snippet $(basename "$snippet")"
  if [ ! -f "$expected" ]; then
    echo "FAIL: $name has no \`\`\`output block after it"
    failures=$((failures + 1))
    continue
  fi
  got=$("$here/scripts/wine-run.sh" 64 'C:\windows\system32\cscript.exe' //nologo \
        "$(winpath "$snippet")" 2>&1 | tr -d '\r')
  if [ "$got" = "$(cat "$expected")" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name printed:"
    echo "$got"
    echo "--- the guide shows:"
    cat "$expected"
    failures=$((failures + 1))
  fi
done
# A guide without snippets would pass silently.
[ "$count" -ge 2 ] || { echo "FAIL: only $count script snippets found in $guide"; failures=$((failures + 1)); }
[ $failures -eq 0 ] && echo "guide snippets: $count passed"
exit $failures
