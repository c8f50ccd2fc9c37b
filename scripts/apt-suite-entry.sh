#!/usr/bin/env bash
# Prints a deb822 sources entry for SUITE made from the machine's own Debian archive entry: the
# same URIs and keyring, only the suite changed, so a download goes where the machine's other
# packages come from (its mirror, proxy or snapshot). Exits 1 when no entry names the release.
# Usage: apt-suite-entry.sh SUITE [CODENAME [SOURCES_DIR [SOURCES_LIST]]]
set -uo pipefail
suite=${1:?usage: $0 SUITE [CODENAME [SOURCES_DIR [SOURCES_LIST]]]}
codename=${2:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
dir=${3:-/etc/apt/sources.list.d}
list=${4:-/etc/apt/sources.list}
[ -n "$codename" ] || exit 1

for f in "$dir"/*.sources; do
  [ -r "$f" ] || continue
  # deb822: stanzas split by blank lines. Continuation lines (a key written inline) are not
  # carried over, so such an entry falls back to the keys apt trusts anyway.
  awk -v want="$codename" -v suite="$suite" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " want " ") &&
          (" " comps " ") ~ / main / && uris != "") {
        printf "Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n", uris, suite
        if (key != "") printf "Signed-By: %s\n", key
        found = 1
        exit
      }
      types = suites = comps = uris = key = enabled = ""
    }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[A-Za-z-]+:/ {
      field = tolower(substr($0, 1, index($0, ":") - 1))
      v = substr($0, index($0, ":") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", v)
      if (field == "types") types = v
      else if (field == "suites") suites = v
      else if (field == "components") comps = v
      else if (field == "uris") uris = v
      else if (field == "signed-by") key = v
      else if (field == "enabled") enabled = tolower(v)
    }
    END { if (!found) flush(); exit !found }' "$f" && exit 0
done

[ -r "$list" ] || exit 1
# One-line form: deb [options] URI SUITE COMPONENT...
awk -v want="$codename" -v suite="$suite" '
  $1 != "deb" { next }
  { opts = ""; i = 2 }
  $2 ~ /^\[/ { while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) break; ++i }; ++i }
  $(i + 1) == want {
    comps = " "
    for (j = i + 2; j <= NF; ++j) comps = comps $j " "
    if (comps !~ / main /) next
    printf "Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n", $i, suite
    if (match(opts, /signed-by=[^] ]+/)) printf "Signed-By: %s\n", substr(opts, RSTART + 10, RLENGTH - 10)
    found = 1
    exit
  }
  END { exit !found }' "$list"
