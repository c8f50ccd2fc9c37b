#!/usr/bin/env python3
"""An evaluator of probe tables, independent of kvicheck's importer.

    curve_eval.py SOURCE TABLE.cfg --axes log|linear [--columns LIST]
    curve_eval.py --self-test

SOURCE is a calibration file: a Lake Shore .340 curve, a Chebyshev fit (.cof), or a
table of measured points whose columns LIST names (T, R, or - to ignore, e.g. R,T or
-,T,R,-). TABLE.cfg holds the line `TABLE = "model", "serial", c1, c2, "Ohm/K", R1, T1,
R2, T2, ...` that `kvicheck curve import SOURCE --out TABLE.cfg` writes. --axes is the
interpolation the importer's report says it assumes: log (log R against log T) or linear
(R against T).

Prints `largest error X mK at T K`: the largest |T_table(R) - T_source(R)| over the
source's calibrated span, sampled densely (a .340: its rows and 200 points between each
pair of rows; a .cof: 20000 points inside each range's limits; measured points: the rows
themselves). Then one line per finding: samples outside the table's span, or a table
reaching beyond the calibrated span. Exit status 0 when there is no finding, 2 on a
finding or on a source or table it refuses (a diode's curve, a malformed line), with the
reason on stderr; 3 on a bad command line.

Written from the file formats only: it shares no code with the C++ importer.
.340: data format 3, units are R (ohm) and T is a straight line in R between rows;
format 4, units are log10 R, T a straight line in log10 R; format 5, units are log10 R,
log10 T a straight line in log10 R (the temperature column in kelvin). Formats 1 and 2
are diode voltages: refused.
.cof: per fit range, type LOG (Z = log10 R) or LIN (Z = R), ZL, ZU, C(0)..C(n):
T = sum C(i) T_i(x), x = ((Z-ZL)-(ZU-Z))/(ZU-ZL), T_i the Chebyshev polynomials
(cos(i acos x) inside [-1, 1]). A range holds between its own limit lines, in ohm; with
none, between ZL and ZU. Where limits overlap, the range listed first holds. Limits in
volts: a diode fit, refused.
"""
import bisect
import math
import struct
import re
import sys

SAMPLES_340 = 200      # between each pair of rows
SAMPLES_COF = 20000    # per fit range, inside its limits
EDGE_TOL = 1e-6        # relative slack on R at the ends, for the table's single floats


class Refused(Exception):
    """A source, table or argument the evaluator names and will not use."""


# --- sources ------------------------------------------------------------------------------
class Source:
    """A calibration: samples (R, T) over its calibrated span, and that span in R."""

    def __init__(self, samples, rmin, rmax, kind):
        self.samples = samples
        self.rmin, self.rmax = rmin, rmax
        self.kind = kind



def _single(x):
    """x as the nearest IEEE single float, as the controller receives a table value."""
    return struct.unpack("<f", struct.pack("<f", x))[0]

def _number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def read_text(path):
    with open(path, "rb") as f:
        data = f.read()
    for enc in ("utf-8-sig", "latin-1"):
        try:
            return data.decode(enc)
        except UnicodeDecodeError:
            continue
    raise Refused("%s: not text" % path)


def sniff(text):
    for line in text.splitlines():
        key = line.split(":", 1)[0].strip().lower()
        if ":" in line and key == "data format":
            return "340"
        if ":" in line and (key.startswith("number of fit ranges") or key == "fit range"):
            return "cof"
    return "points"


def parse_340(text, name):
    header, rows = {}, []
    seen_columns = False
    for n, line in enumerate(text.splitlines(), start=1):
        s = line.strip()
        if not s:
            continue
        if not seen_columns:
            if s.lower().startswith("no.") and "units" in s.lower():
                seen_columns = True
                continue
            if ":" in s:
                key, value = s.split(":", 1)
                header[key.strip().lower()] = (value.strip(), n)
                continue
            raise Refused("%s: line %d: %r is neither a header line nor the column line"
                          % (name, n, s))
        parts = s.split()
        values = [_number(p) for p in parts]
        if len(parts) != 3 or None in values:
            raise Refused("%s: line %d: %r is not a row \"No. Units Temperature\"" % (name, n, s))
        rows.append((values[1], values[2], n))
    if "data format" not in header:
        raise Refused("%s: no \"Data Format:\" line" % name)
    text_format, line_format = header["data format"]
    fmt = _number(text_format.split()[0]) if text_format.split() else None
    if fmt in (1.0, 2.0):
        raise Refused("%s: line %d: data format %d is a diode's voltage curve, not a resistance"
                      % (name, line_format, fmt))
    if fmt not in (3.0, 4.0, 5.0):
        raise Refused("%s: line %d: data format %r is not 3, 4 or 5" % (name, line_format, text_format))
    fmt = int(fmt)
    if "number of breakpoints" in header:
        count = _number(header["number of breakpoints"][0].split()[0])
        if count != len(rows):
            raise Refused("%s: \"Number of Breakpoints\" says %s, the file has %d rows"
                          % (name, header["number of breakpoints"][0], len(rows)))
    if len(rows) < 2:
        raise Refused("%s: fewer than two rows" % name)
    # The interpolation variable u (R, or log10 R) and what is linear in it (T, or log10 T).
    pts = []
    for units, t, n in rows:
        if t <= 0 or (fmt == 3 and units <= 0):
            raise Refused("%s: line %d: a temperature and a resistance above 0 are needed" % (name, n))
        pts.append((units, t if fmt != 5 else math.log10(t)))
    pts.sort()
    for (u1, _), (u2, _) in zip(pts, pts[1:]):
        if u2 == u1:
            raise Refused("%s: two rows with the same units %g" % (name, u1))

    def to_r(u):
        return u if fmt == 3 else 10.0 ** u

    def to_t(v):
        return v if fmt != 5 else 10.0 ** v

    samples = [(to_r(pts[0][0]), to_t(pts[0][1]))]
    for (u1, v1), (u2, v2) in zip(pts, pts[1:]):
        for k in range(1, SAMPLES_340 + 1):
            f = k / (SAMPLES_340 + 1)
            samples.append((to_r(u1 + f * (u2 - u1)), to_t(v1 + f * (v2 - v1))))
        samples.append((to_r(u2), to_t(v2)))
    return Source(samples, to_r(pts[0][0]), to_r(pts[-1][0]), ".340 format %d" % fmt)


class FitRange:
    def __init__(self, number):
        self.number = number
        self.kind = None
        self.order = None
        self.zl = self.zu = None
        self.lower = self.upper = None
        self.coeffs = {}

    def z(self, r):
        return math.log10(r) if self.kind == "LOG" else r

    def r(self, z):
        return 10.0 ** z if self.kind == "LOG" else z

    def t(self, r):
        z = self.z(r)
        x = ((z - self.zl) - (self.zu - z)) / (self.zu - self.zl)
        # T_i(x) by the recurrence: cos(i acos x) inside [-1, 1], continued outside.
        c = [self.coeffs[i] for i in range(self.order + 1)]
        t_prev, t_cur = 1.0, x
        total = c[0] + (c[1] * x if len(c) > 1 else 0.0)
        for i in range(2, len(c)):
            t_prev, t_cur = t_cur, 2.0 * x * t_cur - t_prev
            total += c[i] * t_cur
        return total

    def holds(self, r):
        return self.rlo <= r <= self.rhi


def parse_cof(text, name):
    ranges = []
    declared = None
    cur = None
    for n, line in enumerate(text.splitlines(), start=1):
        s = line.strip()
        if not s:
            continue
        if ":" not in s:
            raise Refused("%s: line %d: %r has no \"label: value\"" % (name, n, s))
        label, value = (p.strip() for p in s.split(":", 1))
        low = label.lower()
        value0 = value.split()[0] if value.split() else ""
        if low.startswith("number of fit ranges"):
            declared = _number(value0)
            continue
        if re.fullmatch(r"fit\s+range", low):
            cur = FitRange(value0)
            ranges.append(cur)
            continue
        if cur is None:
            raise Refused("%s: line %d: %r comes before the first \"FIT RANGE:\"" % (name, n, s))
        num = _number(value0)
        if low.startswith("fit type"):
            kind = value0.upper()
            if kind not in ("LOG", "LIN"):
                raise Refused("%s: line %d: fit type %r is neither LOG nor LIN" % (name, n, value))
            cur.kind = kind
        elif low.startswith("order"):
            if num is None or num != int(num) or num < 0:
                raise Refused("%s: line %d: order %r" % (name, n, value))
            cur.order = int(num)
        elif low.startswith("zlower") or re.fullmatch(r"zl\b.*", low):
            cur.zl = num
        elif low.startswith("zupper") or re.fullmatch(r"zu\b.*", low):
            cur.zu = num
        elif "limit" in low:
            if "volt" in low:
                raise Refused("%s: line %d: %r: limits in volts make this a diode's fit, "
                              "not a resistance" % (name, n, label))
            if num is None:
                raise Refused("%s: line %d: limit %r is not a number" % (name, n, value))
            if low.startswith("lower"):
                cur.lower = num
            elif low.startswith("upper"):
                cur.upper = num
            else:
                raise Refused("%s: line %d: %r is neither a lower nor an upper limit" % (name, n, label))
        elif re.match(r"c\s*\(\s*\d+\s*\)", low):
            i = int(re.match(r"c\s*\(\s*(\d+)\s*\)", low).group(1))
            if num is None:
                raise Refused("%s: line %d: coefficient %r is not a number" % (name, n, value))
            if i in cur.coeffs:
                raise Refused("%s: line %d: C(%d) twice in fit range %s" % (name, n, i, cur.number))
            cur.coeffs[i] = num
        else:
            raise Refused("%s: line %d: unknown label %r" % (name, n, label))
    if not ranges:
        raise Refused("%s: no fit range" % name)
    if declared is not None and declared != len(ranges):
        raise Refused("%s: \"Number of fit ranges\" says %g, the file has %d" % (name, declared, len(ranges)))
    for fr in ranges:
        what = "%s: fit range %s" % (name, fr.number)
        if fr.kind is None or fr.order is None or fr.zl is None or fr.zu is None:
            raise Refused("%s: the fit type, order, Zlower and Zupper are all needed" % what)
        if sorted(fr.coeffs) != list(range(fr.order + 1)):
            raise Refused("%s: order %d needs C(0) to C(%d), the file has %s"
                          % (what, fr.order, fr.order, sorted(fr.coeffs)))
        if fr.zu <= fr.zl:
            raise Refused("%s: Zupper is not above Zlower" % what)
        lo = fr.lower if fr.lower is not None else fr.r(fr.zl)
        hi = fr.upper if fr.upper is not None else fr.r(fr.zu)
        if lo <= 0 or hi <= lo:
            raise Refused("%s: limits %g to %g ohm" % (what, lo, hi))
        fr.rlo, fr.rhi = lo, hi

    def t_at(r):
        for fr in ranges:          # the range listed first holds
            if fr.holds(r):
                return fr.t(r)
        return None

    samples = []
    for fr in ranges:
        zlo, zhi = fr.z(fr.rlo), fr.z(fr.rhi)
        for k in range(SAMPLES_COF):
            r = fr.r(zlo + (zhi - zlo) * k / (SAMPLES_COF - 1))
            r = min(max(r, fr.rlo), fr.rhi)
            samples.append((r, t_at(r)))
    src = Source(samples, min(fr.rlo for fr in ranges), max(fr.rhi for fr in ranges),
                 ".cof, %d fit range%s" % (len(ranges), "" if len(ranges) == 1 else "s"))
    src.t_at = t_at
    src.ranges = ranges
    return src


COMMENT = ("#", ";", "%", "!", "//")


def parse_points(text, name, columns):
    if columns is None:
        columns = ["T", "R"]
    if columns.count("T") != 1 or columns.count("R") != 1 or any(c not in ("T", "R", "-") for c in columns):
        raise Refused("--columns %s: name each column T, R or -, with one T and one R" % ",".join(columns))
    it, ir = columns.index("T"), columns.index("R")
    rows = []
    for n, line in enumerate(text.splitlines(), start=1):
        s = line.strip()
        if not s or s.startswith(COMMENT):
            continue
        parts = [p for p in re.split(r"[,;\s]+", s) if p]
        values = [_number(p) for p in parts]
        if all(v is None for v in values):
            continue                      # a header line
        if len(parts) != len(columns) or values[it] is None or values[ir] is None:
            raise Refused("%s: line %d: %r does not hold the columns %s"
                          % (name, n, s, ",".join(columns)))
        t, r = values[it], values[ir]
        if t == 0 and r == 0:
            continue                      # an unused breakpoint of an instrument's dump
        if t <= 0 or r <= 0:
            raise Refused("%s: line %d: a temperature and a resistance above 0 are needed" % (name, n))
        rows.append((r, t))
    if len(rows) < 2:
        raise Refused("%s: fewer than two points" % name)
    return Source(rows, min(r for r, _ in rows), max(r for r, _ in rows), "measured points")


def read_source(path, columns):
    text = read_text(path)
    form = sniff(text)
    if form == "340":
        return parse_340(text, path)
    if form == "cof":
        return parse_cof(text, path)
    return parse_points(text, path, columns)


# --- the probe table -------------------------------------------------------------------------
def split_items(value):
    items, cur, quoted = [], "", False
    for ch in value:
        if ch == '"':
            quoted = not quoted
            cur += ch
        elif ch == "," and not quoted:
            items.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if quoted:
        raise Refused("an unclosed quote in the TABLE line")
    items.append(cur.strip())
    return items


class Table:
    def __init__(self, pairs, axes):
        self.axes = axes
        self.pairs = sorted(pairs)                     # by R
        self.rs = [r for r, _ in self.pairs]
        self.rmin, self.rmax = self.rs[0], self.rs[-1]

    def t(self, r):
        """The table's temperature at R, or None outside its span."""
        if r < self.rmin:
            if r < self.rmin * (1 - EDGE_TOL):
                return None
            r = self.rmin
        if r > self.rmax:
            if r > self.rmax * (1 + EDGE_TOL):
                return None
            r = self.rmax
        k = bisect.bisect_left(self.rs, r)
        if k < len(self.rs) and self.rs[k] == r:
            return self.pairs[k][1]
        (r1, t1), (r2, t2) = self.pairs[k - 1], self.pairs[k]
        if self.axes == "linear":
            return t1 + (t2 - t1) * (r - r1) / (r2 - r1)
        f = (math.log(r) - math.log(r1)) / (math.log(r2) - math.log(r1))
        return math.exp(math.log(t1) + f * (math.log(t2) - math.log(t1)))


def read_table(path, axes):
    text = read_text(path)
    for n, line in enumerate(text.splitlines(), start=1):
        m = re.match(r"\s*TABLE\s*=(.*)$", line, re.IGNORECASE)
        if not m:
            continue
        items = split_items(m.group(1))
        if len(items) < 5 + 4:
            raise Refused("%s: line %d: the TABLE has fewer than two breakpoints" % (path, n))
        if "ohm" not in items[4].strip('"').lower():
            raise Refused("%s: line %d: the TABLE's unit %s is not ohm" % (path, n, items[4]))
        numbers = items[5:]
        if len(numbers) % 2:
            raise Refused("%s: line %d: the TABLE has an odd number of values after its five items"
                          % (path, n))
        pairs = []
        for k in range(0, len(numbers), 2):
            r, t = _number(numbers[k]), _number(numbers[k + 1])
            if r is None or t is None or r <= 0 or t <= 0:
                raise Refused("%s: line %d: breakpoint %d (%s, %s) is not two numbers above 0"
                              % (path, n, k // 2 + 1, numbers[k], numbers[k + 1]))
            # The controller holds single floats, not the decimal text.
            pairs.append((_single(r), _single(t)))
        for (_, t1), (_, t2) in zip(pairs, pairs[1:]):
            if not t2 > t1:
                raise Refused("%s: line %d: the TABLE's temperatures do not rise (%g then %g)"
                              % (path, n, t1, t2))
        rs = sorted(r for r, _ in pairs)
        if any(b == a for a, b in zip(rs, rs[1:])):
            raise Refused("%s: line %d: two breakpoints with the same resistance" % (path, n))
        return Table(pairs, axes)
    raise Refused("%s: no TABLE line" % path)


# --- the comparison ------------------------------------------------------------------------
def evaluate(source, table):
    """(largest error in K, source T there, findings)."""
    worst, worst_t = -1.0, None
    outside = []
    for r, t_src in source.samples:
        if t_src is None:
            continue
        t_tab = table.t(r)
        if t_tab is None:
            outside.append((r, t_src))
            continue
        e = abs(t_tab - t_src)
        if e > worst:
            worst, worst_t = e, t_src
    findings = []
    if outside:
        rs = [r for r, _ in outside]
        ts = [t for _, t in outside]
        findings.append("not covered: %d of %d samples, R %.8g to %.8g ohm (T %.6g K to %.6g K), "
                        "lie outside the table's span R %.8g to %.8g ohm"
                        % (len(outside), len(source.samples), min(rs), max(rs), min(ts), max(ts),
                           table.rmin, table.rmax))
    if table.rmin < source.rmin * (1 - EDGE_TOL) or table.rmax > source.rmax * (1 + EDGE_TOL):
        findings.append("beyond the calibrated span: the table spans R %.8g to %.8g ohm, "
                        "the source R %.8g to %.8g ohm"
                        % (table.rmin, table.rmax, source.rmin, source.rmax))
    return worst, worst_t, findings


def run(argv):
    args = {"--axes": None, "--columns": None}
    pos = []
    k = 0
    while k < len(argv):
        a = argv[k]
        if a in args:
            if k + 1 >= len(argv):
                raise SystemExit("curve_eval: %s needs a value" % a)
            args[a] = argv[k + 1]
            k += 2
        elif a.startswith("--") and "=" in a and a.split("=", 1)[0] in args:
            args[a.split("=", 1)[0]] = a.split("=", 1)[1]
            k += 1
        elif a.startswith("-") and a != "-":
            print("curve_eval: unknown option %r" % a, file=sys.stderr)
            return 3
        else:
            pos.append(a)
            k += 1
    if len(pos) != 2 or args["--axes"] not in ("log", "linear"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 3
    columns = [c.strip() for c in args["--columns"].split(",")] if args["--columns"] else None
    try:
        source = read_source(pos[0], columns)
        table = read_table(pos[1], args["--axes"])
    except Refused as e:
        print("curve_eval: %s" % e, file=sys.stderr)
        return 2
    except OSError as e:
        print("curve_eval: %s" % e, file=sys.stderr)
        return 3
    worst, worst_t, findings = evaluate(source, table)
    if worst_t is None:
        print("curve_eval: no sample of the source lies in the table's span", file=sys.stderr)
        for f in findings:
            print(f)
        return 2
    print("largest error %.6g mK at %.6g K" % (worst * 1e3, worst_t))
    for f in findings:
        print(f)
    return 2 if findings else 0


# --- self-test ------------------------------------------------------------------------------
def self_test():
    import os
    import subprocess
    import tempfile

    with tempfile.TemporaryDirectory(prefix="curve_eval.") as d:
        return _self_test(d)


def _self_test(d):
    import os
    import subprocess


    def put(name, text):
        p = os.path.join(d, name)
        with open(p, "w") as f:
            f.write(text)
        return p

    def cfg(pairs):
        return put("t%d.cfg" % len(os.listdir(d)), "[THERM]\nTABLE = \"m\", \"s\", 1, 1, \"Ohm/K\", "
                   + ", ".join("%r, %r" % p for p in pairs) + "\n")

    def ev(src, tab, axes, columns=None):
        argv = [src, tab, "--axes", axes] + (["--columns", columns] if columns else [])
        p = subprocess.run([sys.executable, os.path.abspath(__file__)] + argv,
                           capture_output=True, text=True)
        return p.returncode, p.stdout, p.stderr

    def figure(out):
        m = re.match(r"largest error (\S+) mK at (\S+) K", out)
        assert m, out
        return float(m.group(1)), float(m.group(2))

    head = ("Sensor Model:   T\nSerial Number:  1\nData Format:    %d      (x)\n"
            "SetPoint Limit: 325.0      (Kelvin)\nTemperature coefficient:  %d (x)\n"
            "Number of Breakpoints:   %d\n\nNo.   Units      Temperature (K)\n\n")

    # 1. A format-3 curve whose table equals its rows, on linear axes: 0 at the rows and,
    #    the source being a straight line in R between them too, 0 between.
    rows = [(100.0, 10.0), (150.0, 20.0), (400.0, 30.0)]
    s1 = put("a.340", head % (3, 2, 3) + "".join("%d  %g  %g\n" % (i + 1, r, t) for i, (r, t) in enumerate(rows)))
    rc, out, err = ev(s1, cfg(rows), "linear")
    assert rc == 0 and figure(out)[0] < 1e-9, (rc, out, err)

    # 2. A power law T = R read on log axes is exact: two rows (1, 1) and (4, 4), format 3.
    s2 = put("b.340", head % (3, 2, 2) + "1  1  1\n2  4  4\n")
    rc, out, err = ev(s2, cfg([(1.0, 1.0), (4.0, 4.0)]), "log")
    assert rc == 0 and figure(out)[0] < 1e-9, (rc, out, err)
    #    ...but not on linear axes against a format-4 source: rows log10 R = 0 at 1 K and
    #    2 at 3 K, T = 1 + log10 R; the table's straight line in R from (1, 1) to (100, 3)
    #    is furthest from it at R = 99/(2 ln 10), by log10 R - 2 (R-1)/99 = 918.3 mK.
    s3 = put("c.340", head % (4, 1, 2) + "1  2.0  3.0\n2  0.0  1.0\n")
    rc, out, err = ev(s3, cfg([(1.0, 1.0), (100.0, 3.0)]), "linear")
    rs = 99 / (2 * math.log(10))
    known = (math.log10(rs) - 2 * (rs - 1) / 99) * 1e3
    e, at = figure(out)
    assert rc == 0 and abs(e - known) < 1e-3 * known and abs(at - (1 + math.log10(rs))) < 0.02, (out, known)
    # 3. A table narrower than the source is a finding of its own, and exit 2.
    rc, out, err = ev(s1, cfg(rows[:2]), "linear")
    assert rc == 2 and "not covered" in out and figure(out)[0] < 1e-9, (rc, out)
    #    and one wider than the source's calibrated span
    rc, out, err = ev(s1, cfg([(90.0, 8.0)] + rows), "linear")
    assert rc == 2 and "beyond the calibrated span" in out, (rc, out)
    # 4. Diodes are refused, by name.
    rc, out, err = ev(put("d.340", head % (2, 1, 2) + "1  0.5  300\n2  1.6  2\n"), cfg(rows), "log")
    assert rc == 2 and "diode" in err, (rc, err)
    cof = ("Number of fit ranges: %d\n" + "%s")
    rng = ("FIT RANGE: %d\nFit type for range%d: %s\nOrder of fit range%d: %d\n"
           "Zlower for fit range%d: %r\nZupper for fit range%d: %r\n%s%s")
    lim = "Lower %s limit for fit range%d: %r\nUpper %s limit for fit range%d: %r\n"

    def one(n, kind, zl, zu, coeffs, unit="Resist.", lo=None, hi=None):
        limits = lim % (unit, n, lo, unit, n, hi) if lo is not None else ""
        cs = "".join("C(%d) Equation %d: %r\n" % (i, n, c) for i, c in enumerate(coeffs))
        return rng % (n, n, kind, n, len(coeffs) - 1, n, zl, n, zu, limits, cs)

    rc, out, err = ev(put("d.cof", cof % (1, one(1, "LIN", 0.4, 1.7, [100.0, -90.0], "Voltage", 0.5, 1.6))),
                      cfg(rows), "linear")
    assert rc == 2 and "diode" in err, (rc, err)
    # 5. A LIN range T = 5 + 2x over Z = R in 10..20 is T = 3 + 0.4 (R - 10): a straight line,
    #    so the table (10, 3), (20, 7) on linear axes is exact; on log axes it is not.
    c1 = put("e.cof", cof % (1, one(1, "LIN", 10.0, 20.0, [5.0, 2.0])))
    rc, out, err = ev(c1, cfg([(10.0, 3.0), (20.0, 7.0)]), "linear")
    assert rc == 0 and figure(out)[0] < 1e-9, (rc, out, err)
    # 6. Overlapping limits: the range listed first holds. Range 1 (LIN, 10..20 ohm) is the
    #    line above; range 2 (15..25 ohm) is that line + 5 mK. At 17 ohm range 1 holds: the
    #    table (10, 3), (25, 9) is exact up to 20 ohm and 5 mK off above.
    c2 = put("f.cof", cof % (2, one(1, "LIN", 10.0, 20.0, [5.0, 2.0], "Resist.", 10.0, 20.0)
                             + one(2, "LIN", 10.0, 30.0, [7.005, 4.0], "Resist.", 15.0, 25.0)))
    src = parse_cof(read_text(c2), c2)
    assert abs(src.t_at(17.0) - 5.8) < 1e-12 and abs(src.t_at(22.0) - 7.805) < 1e-12
    rc, out, err = ev(c2, cfg([(10.0, 3.0), (25.0, 9.0)]), "linear")
    e, at = figure(out)
    assert rc == 0 and abs(e - 5.0) < 1e-6 and at > 7.0, (rc, out, err)
    # 7. A LOG range: Z = log10 R; ZL..ZU converted to ohm when there are no limit lines.
    c3 = put("g.cof", cof % (1, one(1, "LOG", 1.0, 3.0, [2.0, 1.0])))   # x = Z - 2, T = 2 + x = log10 R
    src = parse_cof(read_text(c3), c3)
    assert abs(src.rmin - 10.0) < 1e-9 and abs(src.rmax - 1000.0) < 1e-6
    assert abs(src.t_at(100.0) - 2.0) < 1e-12
    # 8. Measured points: errors only at the rows; columns as told; comments, a header and
    #    instrument padding rows 0,0 skipped.
    p = put("h.csv", "# a comment\nn,T_K,R_Ohm,I\n0,1.0,1000,5\n1,2.0,500,5\n# again\n2,4.0,200,5\n0,0,0,0\n")
    rc, out, err = ev(p, cfg([(1000.0, 1.0), (200.0, 4.0)]), "linear", "-,T,R,-")
    #    at R = 500 the table says 1 + 3 * 500/800 = 2.875 K, the row 2 K: 875 mK
    e, at = figure(out)
    assert rc == 0 and abs(e - 875.0) < 1e-6 and at == 2.0, (rc, out, err)
    rc, out, err = ev(p, cfg([(1000.0, 1.0), (200.0, 4.0)]), "linear", "T,R")
    assert rc == 2 and "line 3" in err, (rc, err)
    print("curve_eval self-test: all passed")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    sys.exit(run(sys.argv[1:]))
