#!/bin/bash
# curve-real.sh KVICHECK: imports every file of tests/data/curves/real/MANIFEST with
# `KVICHECK curve import FILE --out TMP.cfg ARGS` and checks the report against an
# independent evaluator (tests/scripts/curve_eval.py):
#   expect ok:    exit 0; the figure of the report's "breakpoints: N, largest error X mK at
#                 ..." line agrees with the evaluator's (which reads the table written to
#                 TMP.cfg, on the axes the report's "interpolation assumed:" line names)
#                 within 10 % or 0.01 mK, whichever is larger; and the evaluator has no
#                 finding (a source span the table does not cover, a table beyond the
#                 calibrated span).
#   expect diode: exit status 2 and "diode" in the message.
# Prints a table of file, report figure, evaluator figure and verdict; fails if any fails.
set -u
KVICHECK=${1:?usage: curve-real.sh KVICHECK}
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/../data/curves/real
EVAL=$HERE/curve_eval.py
PY=${PYTHON:-python3}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# The evaluator checks itself first: a broken yardstick would make the rest meaningless.
if ! "$PY" "$EVAL" --self-test >"$TMP/self" 2>&1; then
    cat "$TMP/self"
    echo "curve-real: the evaluator's self-test failed"
    exit 1
fi

failed=0
rows=()
notes=()
n=0
while read -r file expect cols args; do
    case "$file" in ''|'#'*) continue ;; esac
    n=$((n + 1))
    src=$DATA/$file
    out=$TMP/$n.cfg
    # shellcheck disable=SC2086  # the manifest's arguments are words
    "$KVICHECK" curve import "$src" --out "$out" $args >"$TMP/$n.report" 2>&1
    rc=$?
    report=$(cat "$TMP/$n.report")
    first=$(printf '%s\n' "$report" | grep -v '^$' | head -n 1)
    rep="-" ev="-" verdict="" why=""
    if [ "$expect" = diode ]; then
        if [ $rc -eq 2 ] && printf '%s' "$report" | grep -qi diode; then
            verdict=pass; rep="refused"
        else
            verdict=FAIL; rep="exit $rc"
            why="expected exit 2 with \"diode\"; got exit $rc: $first"
        fi
    elif [ $rc -ne 0 ]; then
        verdict=FAIL; rep="exit $rc"; why="refused: $first"
    else
        line=$(printf '%s\n' "$report" | grep -m1 '^breakpoints:')
        rep=$(printf '%s\n' "$line" | sed -n 's/.*largest error \([^ ]*\) mK.*/\1/p')
        axesline=$(printf '%s\n' "$report" | grep -m1 '^interpolation assumed:')
        case "$axesline" in
            *"log R against log T"*) axes=log ;;
            *"R against T"*) axes=linear ;;
            *) axes="" ;;
        esac
        [ "$cols" = . ] && cols=""
        if [ -z "$rep" ] || [ -z "$axes" ]; then
            verdict=FAIL; rep="${rep:--}"
            why="no \"breakpoints: N, largest error X mK\" or no \"interpolation assumed:\" line in the report"
        else
            evout=$("$PY" "$EVAL" "$src" "$out" --axes "$axes" ${cols:+--columns "$cols"} 2>&1)
            evrc=$?
            ev=$(printf '%s\n' "$evout" | sed -n 's/^largest error \([^ ]*\) mK.*/\1/p' | head -n 1)
            verdict=pass
            if [ -z "$ev" ]; then
                verdict=FAIL; ev="-"
            elif ! "$PY" -c 'import sys; r, e = float(sys.argv[1]), float(sys.argv[2]); sys.exit(0 if abs(r - e) <= max(0.1 * e, 0.01) else 1)' "$rep" "$ev"; then
                verdict=FAIL
                why="the report says $rep mK, the table written is off by up to $(printf '%s' "$evout" | head -n 1 | sed 's/^largest error //') (${axes} axes). "
            fi
            if [ $evrc -ne 0 ]; then
                verdict=FAIL
                why="${why}evaluator (exit $evrc): $(printf '%s' "$evout" | grep -v '^largest error' | tr '\n' ' ')"
            fi
        fi
    fi
    [ "$verdict" = pass ] || failed=$((failed + 1))
    rows+=("$(printf '%-28s %-6s %-14s %-14s %s' "$file" "$expect" "$rep" "$ev" "$verdict")")
    [ -n "$why" ] && notes+=("$file: $why")
done <"$DATA/MANIFEST"

printf '%-28s %-6s %-14s %-14s %s\n' file expect "report mK" "evaluator mK" verdict
printf '%s\n' "${rows[@]}"
if [ ${#notes[@]} -gt 0 ]; then
    echo
    printf '%s\n' "${notes[@]}"
fi
echo
echo "curve-real: $((n - failed)) of $n files pass"
[ $failed -eq 0 ]
