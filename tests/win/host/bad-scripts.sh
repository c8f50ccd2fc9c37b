#!/usr/bin/env bash
# Malformed scripts and command lines: each is refused with exit status 2 and a message that
# names the script's line, before the host starts. Usage: bad-scripts.sh runner... emulator.exe
set -uo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

# Each case: the script's text and the message expected on stderr.
cases=(
  $'install\nfrobnicate'                   "case.txt:2: unknown step 'frobnicate'"
  $'wait-memo "never closed'               'case.txt:1: the quoted text has no closing quote'
  $'# comment\n\npump abc'                 'case.txt:3: the duration is not a number: abc'
  $'pump 10\nmenu help'                    "case.txt:2: expected 'about' or 'kvi'"
  $'install simulate simulate'             'case.txt:1: repeated: simulate'
  $'install fast'                          "case.txt:1: install takes 'simulate' and 'no-owner'"
  $'wait-memo "x" 99999999'                'case.txt:1: the timeout is out of range'
  $'wait-memo "x" soon'                    'case.txt:1: the timeout is not a number: soon'
  $'press-continue now'                    'case.txt:1: unexpected argument: now'
  $'dump everything'                       "case.txt:1: dump takes 'memo', 'log', 'temp' or 'resources'"
  $'expect-memo'                           'case.txt:1: a text is missing'
  $'expect-log "a"b'                       'case.txt:1: a blank must follow the closing quote'
  $'expect-value twelve'                   'case.txt:1: the value is not a number: twelve'
  $'type-serial "a\\qb"'                   'case.txt:1: only'
  $'install\nafter 100'                     'case.txt:2: the step to run is missing'
  $'after soon uninstall'                  'case.txt:1: the delay is not a number: soon'
  $'on-memo Validating uninstall'          'case.txt:1: the text of on-memo must be quoted'
  $'after 10 wait-memo "x"'                "case.txt:1: 'wait-memo' cannot run later"
  $'on-can "x" after 10 uninstall'         "case.txt:1: 'after' cannot run later"
  $'on-memo "x" frobnicate'                "case.txt:1: unknown step 'frobnicate'"
  $'after 10 menu help'                    "case.txt:1: expected 'about' or 'kvi'"
  $'press-continue hard'                   "case.txt:1: unexpected argument: hard (only 'force' may follow)"
  $'expect-window open'                    "case.txt:1: expected 'normal', 'minimized' or 'gone'"
  $'expect-controls grey'                  "case.txt:1: expected 'enabled' or 'disabled'"
  $'command-message kvi'                   'case.txt:1: the command id is not a number: kvi'
)
run() {
  local want=$1; shift
  local out rc
  # Through a file: a wineserver started here would hold a pipe open until it exits.
  "$@" >"$dir/out" 2>&1
  rc=$?
  out=$(cat "$dir/out")
  [ $rc = 77 ] && exit 77
  if [ $rc != 2 ] || ! grep -qF -- "$want" <<<"$out"; then
    echo "FAILED: $* -> status $rc, output: $out (expected: $want)"
    fail=1
  else
    echo "ok: $want"
  fi
}
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  printf '%s\n' "${cases[i]}" >"$dir/case.txt"
  run "${cases[i + 1]}" "$@" --script "$dir/case.txt"
done
run "cannot read the script" "$@" --script "$dir/no-such-file.txt"
run "unknown argument: --bogus" "$@" --bogus
run "usage:" "$@" --script
exit $fail
