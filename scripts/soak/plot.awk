# The soak's samples as an SVG: committed private memory, heap, handles / GDI objects /
# windows, and CPU share per interval, over minutes since Install, with the probe's failure
# windows (red) and the held record file (blue) shaded.
# Input: samples.csv (-F,). -v fails="from:to,..." -v hold="from:to" (minutes) -v base=PERCENT
# (the emulator idle before Install) -v title=TEXT
function x(m) { return L + (m - x0) / (x1 - x0) * W }
function y(v, p) { return top[p] + H - (v - lo[p]) / (hi[p] - lo[p]) * H }
function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); return s }
function nice(v, p) { return p == 3 || v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) : sprintf("%.2f", v) }
function line(p, col, colour, dash,   i, d, started) {
  d = ""
  for (i = 1; i <= n; ++i) {
    if (val[i, col] == "") continue
    d = d (d == "" ? "M" : " L") sprintf("%.1f,%.1f", x(minute[i]), y(val[i, col] * scale[col], p))
  }
  printf "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.6\"%s/>\n", d, colour, dash ? " stroke-dasharray=\"5,3\"" : ""
}
function hline(p, v, colour, label, left) {
  printf "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-dasharray=\"4,4\"/>\n", L, L + W, y(v, p), y(v, p), colour
  if (label != "") printf "<text x=\"%d\" y=\"%.1f\" font-size=\"11\" fill=\"%s\" text-anchor=\"%s\">%s</text>\n", left ? L + 4 : L + W - 4, y(v, p) + (left ? 13 : -4), colour, left ? "start" : "end", esc(label)
}
function panel(p, caption,   t, v, k, spans, s, ab) {
  printf "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#888\"/>\n", L, top[p], W, H
  k = split(fails, spans, ",")
  for (s = 1; s <= k; ++s) {
    split(spans[s], ab, ":")
    if (ab[1] < x1) printf "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"#e53935\" fill-opacity=\"0.15\"/>\n", x(ab[1]), top[p], x(ab[2] < x1 ? ab[2] : x1) - x(ab[1]), H
  }
  split(hold, ab, ":")
  if (ab[1] != "" && ab[2] != "") printf "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"#1e88e5\" fill-opacity=\"0.15\"/>\n", x(ab[1]), top[p], x(ab[2]) - x(ab[1]), H
  printf "<text x=\"%d\" y=\"%d\" font-size=\"13\" font-weight=\"bold\">%s</text>\n", L, top[p] - 6, esc(caption)
  for (t = 0; t <= 4; ++t) {
    v = lo[p] + (hi[p] - lo[p]) * t / 4
    printf "<text x=\"%d\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%s</text>\n", L - 5, y(v, p) + 4, nice(v, p)
    printf "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", L, L + W, y(v, p), y(v, p)
  }
  for (t = 0; t <= x1; t += tick) {
    printf "<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%d\" y2=\"%d\" stroke=\"#888\"/>\n", x(t), x(t), top[p] + H, top[p] + H + 4
    printf "<text x=\"%.1f\" y=\"%d\" font-size=\"11\" text-anchor=\"middle\">%d</text>\n", x(t), top[p] + H + 16, t
  }
}
function legend(xpos, ypos, colour, text, dash) {
  printf "<line x1=\"%d\" x2=\"%d\" y1=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"2\"%s/>\n", xpos, xpos + 18, ypos - 4, ypos - 4, colour, dash ? " stroke-dasharray=\"5,3\"" : ""
  printf "<text x=\"%d\" y=\"%d\" font-size=\"11\">%s</text>\n", xpos + 22, ypos, esc(text)
}
function range(p, cols, pad_rel, floor_zero,   c, k, i, a, b, v) {
  a = ""; b = ""
  k = split(cols, c, " ")
  for (i = 1; i <= n; ++i)
    for (j = 1; j <= k; ++j) {
      if (val[i, c[j]] == "") continue
      v = val[i, c[j]] * scale[c[j]]
      if (a == "" || v < a) a = v
      if (b == "" || v > b) b = v
    }
  if (floor_zero) a = 0
  if (b - a < 1e-9) { a -= 1; b += 1 }
  lo[p] = floor_zero ? 0 : a - (b - a) * pad_rel; hi[p] = b + (b - a) * pad_rel
}
NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; next }
{
  ++n
  minute[n] = $col["minute"]
  for (c in col) val[n, c] = $col[c]
}
END {
  L = 80; W = 860; H = 150; gap = 62
  for (p = 1; p <= 4; ++p) top[p] = 78 + (p - 1) * (H + gap)
  x0 = 0; x1 = int(minute[n]) + 1
  tick = x1 > 20 ? 5 : 1
  for (c in col) scale[c] = 1
  scale["committed"] = 1 / 1048576; scale["heap"] = 1 / 1024
  # Committed memory: the goal's band, 1% either side of the first sample.
  c0 = val[1, "committed"] * scale["committed"]
  range(1, "committed", 0.1, 0)
  if (lo[1] > c0 * 0.985) lo[1] = c0 * 0.985
  if (hi[1] < c0 * 1.015) hi[1] = c0 * 1.015
  range(2, "heap", 0.15, 0)
  range(3, "handleprobe gdiprobe windows", 0.15, 1)
  range(4, "host_cpu_percent wineserver_cpu_percent", 0.15, 1)
  if (hi[4] < 1.2) hi[4] = 1.2
  printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"DejaVu Sans, sans-serif\">\n", L + W + 30, top[4] + H + 60
  printf "<text x=\"%d\" y=\"24\" font-size=\"15\" font-weight=\"bold\">%s</text>\n", L, esc(title)
  printf "<rect x=\"%d\" y=\"36\" width=\"14\" height=\"10\" fill=\"#e53935\" fill-opacity=\"0.3\"/>\n", L
  printf "<text x=\"%d\" y=\"45\" font-size=\"11\">probe thermometer failing</text>\n", L + 18
  printf "<rect x=\"%d\" y=\"36\" width=\"14\" height=\"10\" fill=\"#1e88e5\" fill-opacity=\"0.3\"/>\n", L + 180
  printf "<text x=\"%d\" y=\"45\" font-size=\"11\">record file held by another program</text>\n", L + 198
  printf "<text x=\"%d\" y=\"45\" font-size=\"11\">x: minutes since Install</text>\n", L + W - 130

  panel(1, "Committed private memory (MiB; dashed: 1% either side of the first sample)")
  hline(1, c0 * 1.01, "#43a047", ""); hline(1, c0 * 0.99, "#43a047", "")
  line(1, "committed", "#3949ab", 0)
  panel(2, "Heap in use (KiB)")
  line(2, "heap", "#3949ab", 0)
  panel(3, "Objects of the process")
  line(3, "handleprobe", "#3949ab", 0); line(3, "gdiprobe", "#8e24aa", 0); line(3, "windows", "#00897b", 0)
  legend(L + 330, top[3] - 6, "#3949ab", "handles", 0)
  legend(L + 420, top[3] - 6, "#8e24aa", "GDI objects", 0)
  legend(L + 530, top[3] - 6, "#00897b", "windows", 0)
  panel(4, "CPU, share of one core per interval (%)")
  hline(4, 1, "#e53935", "goal 1%")
  if (base != "") hline(4, base, "#757575", "emulator idle before Install", 1)
  line(4, "host_cpu_percent", "#3949ab", 0); line(4, "wineserver_cpu_percent", "#fb8c00", 0)
  legend(L + 330, top[4] - 6, "#3949ab", "host process", 0)
  legend(L + 450, top[4] - 6, "#fb8c00", "wineserver", 0)
  print "</svg>"
}
