# Fills scripts/bench/performance.md.in with the figures of one `make bench` run.
# First file: the summary, "name median min max runs" per line. Second: the template, where
#   {{fig NAME FACTOR DIGITS}}             median x FACTOR, then (min to max), DIGITS decimals
#   {{med NAME FACTOR DIGITS}}             the median alone
#   {{verdict NAME FACTOR OP GOAL}}        "met" or "MISSED": median x FACTOR OP (<, <=) GOAL
#   {{env VAR}}                            an environment variable of the run
# An unknown figure stops the run: the document never shows a blank where a figure belongs.
FNR == NR { med[$1] = $2; lo[$1] = $3; hi[$1] = $4; n[$1] = $5; next }
function need(name) {
  if (!(name in med)) { print "render: no figure " name > "/dev/stderr"; failed = 1; exit 1 }
}
function num(v, digits) { return sprintf("%." digits "f", v) }
function expand(ph,   w, k) {
  k = split(ph, w, " ")
  if (w[1] == "env") return ENVIRON[w[2]]
  need(w[2])
  if (w[1] == "med") return num(med[w[2]] * w[3], w[4])
  if (w[1] == "fig") {
    if (n[w[2]] == 1 || lo[w[2]] == hi[w[2]]) return num(med[w[2]] * w[3], w[4])
    return num(med[w[2]] * w[3], w[4]) " (" num(lo[w[2]] * w[3], w[4]) " to " num(hi[w[2]] * w[3], w[4]) ")"
  }
  if (w[1] == "verdict") {
    v = med[w[2]] * w[3]
    ok = w[4] == "<" ? v < w[5] + 0 : v <= w[5] + 0
    return ok ? "met" : "MISSED"
  }
  print "render: bad placeholder {{" ph "}}" > "/dev/stderr"; failed = 1; exit 1
}
{
  line = $0
  out = ""
  while ((s = index(line, "{{")) > 0) {
    e = index(substr(line, s), "}}")
    if (e == 0) break
    out = out substr(line, 1, s - 1) expand(substr(line, s + 2, e - 3))
    line = substr(line, s + e + 1)
  }
  print out line
}
END { if (failed) exit 1 }
