#!/usr/bin/env python3
"""Writes the files of tests/data/curves/real/ whose values are our own.

Where a public calibration file's licence does not let us copy it, the file here
keeps that file's layout (header spelling, spacing, column order, limit-line
spelling, padding) and carries values computed from the smooth models below.
SOURCES.md names, for every file, whose layout it is. Run from anywhere:
    python3 tests/scripts/curve-own-values.py
It rewrites only the own-*.* files; the copied files are left alone.
"""
import math
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "curves", "real")


# --- models -----------------------------------------------------------------
def cernox_log10r(t):
    """A Cernox-like negative-coefficient resistor: log10 R as a cubic in log10 T.
    Roughly 26 kOhm at 1.05 K, 1.1 kOhm at 10 K, 66 Ohm at 330 K."""
    x = math.log10(t)
    return 4.4629219 - 2.0252746 * x + 0.7635486 * x * x - 0.1491959 * x ** 3


def cernox_t(log10r):
    """The model's inverse, by bisection on log10 T (the model falls monotonically)."""
    lo, hi = math.log10(0.5), math.log10(500.0)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if cernox_log10r(10 ** mid) > log10r:
            lo = mid
        else:
            hi = mid
    return 10 ** (0.5 * (lo + hi))


def pt_r(t):
    """A platinum resistor, 100 Ohm at 273.15 K: the Callendar-Van Dusen form."""
    a, b, c = 3.9083e-3, -5.775e-7, -4.183e-12
    tc = t - 273.15
    r = 1.0 + a * tc + b * tc * tc
    if tc < 0:
        r += c * (tc - 100.0) * tc ** 3
    return 100.0 * r


def pt_t(r):
    lo, hi = 60.0, 900.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if pt_r(mid) < r:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


# --- helpers ----------------------------------------------------------------
def write(name, text, newline="\n"):
    with open(os.path.join(OUT, name), "w", newline=newline, encoding="ascii") as f:
        f.write(text)


def chebyshev(f, zl, zu, order, nodes=64):
    """Coefficients C(0)..C(order) of T = sum C(i) cos(i acos x) interpolating f(Z)
    on [ZL, ZU], x = ((Z-ZL)-(ZU-Z))/(ZU-ZL)."""
    vals = []
    for j in range(nodes):
        th = math.pi * (j + 0.5) / nodes
        x = math.cos(th)
        z = 0.5 * (x * (zu - zl) + zl + zu)
        vals.append((th, f(z)))
    coeffs = []
    for k in range(order + 1):
        s = sum(v * math.cos(k * th) for th, v in vals) * 2.0 / nodes
        coeffs.append(s / 2.0 if k == 0 else s)
    return coeffs


# --- .340, format 4, the layout of ACBJayichLab/lakeshoreABJ reference/sensor-curves/X186275.340
def cernox_340():
    temps = [330.039, 325.0]
    t = 325.0
    while t > 1.5:
        step = t * 0.028 if t > 20 else t * 0.034
        t = round(t - step, 3 if t < 10 else 2 if t < 100 else 1)
        temps.append(t)
    temps.append(1.048)
    rows = [(cernox_log10r(t), t) for t in temps]
    head = ("Sensor Model:   CX-1050-SD-HT-1.4L\n"
            "Serial Number:  X900001\n"
            "Data Format:    4      (Log Ohms/Kelvin)\n"
            "SetPoint Limit: 325.0      (Kelvin)\n"
            "Temperature coefficient:  1 (Negative)\n"
            "Number of Breakpoints:   %d\n"
            "\n"
            "No.   Units      Temperature (K)\n"
            "\n") % len(rows)
    body = "".join("%3d  %.5f  %12.3f\n" % (i + 1, u, t) for i, (u, t) in enumerate(rows))
    write("own-cernox-fmt4.340", head + body)


# --- .340, format 3 (ohm), positive coefficient: same Lake Shore header layout
def pt_340():
    temps = list(range(75, 100, 5)) + list(range(100, 300, 10)) + list(range(300, 801, 25))
    rows = [(pt_r(t), float(t)) for t in temps]
    head = ("Sensor Model:   PT-103\n"
            "Serial Number:  P900002\n"
            "Data Format:    3      (Ohms/Kelvin)\n"
            "SetPoint Limit: 800.0      (Kelvin)\n"
            "Temperature coefficient:  2 (Positive)\n"
            "Number of Breakpoints:   %d\n"
            "\n"
            "No.   Units      Temperature (K)\n"
            "\n") % len(rows)
    body = "".join("%3d  %-10.5g%12.3f\n" % (i + 1, u, t) for i, (u, t) in enumerate(rows))
    write("own-pt-fmt3.340", head + body)


# --- .cof, two ranges, the layout of the Lake Shore "Model 8000" file description
# (its example for a platinum sensor): "Fit range:" then "FIT RANGE:", "Fit type for
# range:" without a number in range 1, "Lower limit for fit range 1:" (no unit word),
# and range 2's coefficients labelled "Equation 1" as in that example.
def pt_2range_cof():
    r_lo, r_mid, r_hi = pt_r(75.0), pt_r(120.0), pt_r(500.0)
    # range 1: LOG, Z = log10 R; ZL/ZU a little wider than the limits, as in the example
    zl1, zu1 = math.log10(r_lo) - 0.004, math.log10(r_mid) + 0.003
    c1 = chebyshev(lambda z: pt_t(10 ** z), zl1, zu1, 7)
    # range 2: LIN, Z = R
    zl2, zu2 = r_mid - 0.9, r_hi + 1.7
    c2 = chebyshev(pt_t, zl2, zu2, 5)
    s = []
    s.append("Number of fit ranges:           2\n")
    s.append("Fit range:                      1\n")
    s.append("Fit type for range:             LOG\n")
    s.append("Order of fit range 1:           %d\n" % (len(c1) - 1))
    s.append("Zlower for fit range 1:        % .14E\n" % zl1)
    s.append("Zupper for fit range 1:        % .14E\n" % zu1)
    s.append("Lower limit for fit range 1:    %.4f\n" % r_lo)
    s.append("Upper limit for fit range 1:    %.4f\n" % r_mid)
    for i, c in enumerate(c1):
        s.append("C(%d) Equation 1:               % .14E\n" % (i, c))
    s.append("FIT RANGE:                      2\n")
    s.append("Fit type for range 2:           LIN\n")
    s.append("Order of fit range 2:           %d\n" % (len(c2) - 1))
    s.append("Zlower for fit range 2:         %.15E\n" % zl2)
    s.append("Zupper for fit range 2:         %.15E\n" % zu2)
    s.append("Lower limit for fit range 2:    %.4f\n" % r_mid)
    s.append("Upper limit for fit range 2:    %.4f\n" % r_hi)
    for i, c in enumerate(c2):
        s.append("C(%d) Equation 1:               % .15E \n" % (i, c))
    write("own-pt-2range.cof", "".join(s))


# --- .cof, three ranges, the layout of Lake Shore's own .cof (as in
# federico-cacciotti/G31_thermometry DT670/D6068043/D6068043.cof: "range1" with no
# space, limits labelled by the sensor unit), here for a resistor: "Resist.".
# Range 1 is the coldest; neighbouring ranges' limits overlap.
def cernox_3range_cof():
    bounds = [(1.05, 14.5, 9), (12.5, 85.0, 8), (75.0, 330.0, 7)]
    s = ["Number of fit ranges:                  %d\n" % len(bounds)]
    for n, (tlo, thi, order) in enumerate(bounds, start=1):
        r_hi, r_lo = 10 ** cernox_log10r(tlo), 10 ** cernox_log10r(thi)
        zl = math.log10(r_lo) - 0.0021
        zu = math.log10(r_hi) + 0.0017
        c = chebyshev(cernox_t, zl, zu, order)
        s.append("FIT RANGE:                             %d\n" % n)
        s.append("Fit type for range%d:                   LOG\n" % n)
        s.append("Order of fit range%d:                   %d\n" % (n, order))
        s.append("Zlower for fit range%d:                 %.9f\n" % (n, zl))
        s.append("Zupper for fit range%d:                 %.9f\n" % (n, zu))
        s.append("Lower Resist. limit for fit range%d:    %.4f\n" % (n, r_lo))
        s.append("Upper Resist. limit for fit range%d:    %.4f\n" % (n, r_hi))
        for i, ci in enumerate(c):
            lab = "C(%d) Equation %d:" % (i, n)
            s.append("%-38s% .14E\n" % (lab, ci))
    write("own-cernox-3range.cof", "".join(s))


# --- an instrument curve dump: sensor value first, a header line, padded to 200 rows
# with "0,0" (as a controller's unused breakpoints read back), CRLF line ends.
def curve_dump():
    temps = []
    t = 300.0
    while t > 1.4:
        temps.append(t)
        t = round(t * 0.955, 4)
    temps.append(1.4)
    rows = sorted(((10 ** cernox_log10r(t), t) for t in temps))
    lines = ["Resistance (Ohm),Temperature (K)"]
    lines += ["%.6g,%.6g" % (r, t) for r, t in rows]
    lines += ["0,0"] * (200 - len(rows))
    write("own-curve-dump.csv", "\r\n".join(lines) + "\r\n", newline="")


# --- a raw calibration table in Lake Shore's .dat layout (temperature first, two header
# lines, a blank line, three spaces between the columns), as G31's D6068043.dat for a
# diode and the Model 8000 description for a resistor.
def cernox_dat():
    s = ["Temperature (K)        Resistance (ohms)\n", "\n"]
    t = 1.2
    k = 0
    while t < 330:
        # measured points: a small wiggle of our own, so the rows are not a smooth curve
        r = 10 ** cernox_log10r(t) * (1.0 + 4e-5 * math.sin(7.0 * k))
        s.append("%.14E   %.14E\n" % (t, r))
        t *= 1.11
        k += 1
    write("own-cernox.dat", "".join(s))


# --- a measured table of a lab's own: '#' comments, a header, an index column,
# temperature then resistance, then the excitation current (ignored).
def measured_indexed():
    s = ["# cooldown 12, stage thermometer against the calibrated reference\n",
         "# columns: index, reference temperature, sensor resistance, excitation\n",
         "n,T_K,R_Ohm,I_nA\n"]
    t = 2.0
    n = 0
    while t < 300:
        r = 10 ** cernox_log10r(t) * (1.0 - 6e-5 * math.cos(3.0 * n))
        s.append("%d,%.5f,%.3f,%d\n" % (n, t, r, 100 if t < 20 else 1000))
        t *= 1.18
        n += 1
        if n == 9:
            s.append("# heater retuned here\n")
    write("own-measured-indexed.csv", "".join(s))


if __name__ == "__main__":
    cernox_340()
    pt_340()
    pt_2range_cof()
    cernox_3range_cof()
    curve_dump()
    cernox_dat()
    measured_indexed()
