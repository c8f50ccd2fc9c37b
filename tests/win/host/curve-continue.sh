#!/usr/bin/env bash
# A new calibration, in each of the three forms a calibration service sends (a .340 curve,
# measured points, Chebyshev fits of three ranges, one with limit lines), imported with kvicheck into probe 1234's file and taken into
# temperature control by the option in the host emulator, against the cancomm stand-in. Checked
# for each: the import exits 0 and changes only the table's line; the option reaches "Temperature
# control active."; the table the controller received (the stand-in's trace) is the imported one,
# point for point, as single floats.
# Usage: curve-continue.sh OUTDIR BITS KVICHECK.EXE -- runner... calvaro.exe [options]
set -uo pipefail
out=$1 bits=$2 kvicheck=$3
shift 4
root=$(cd "$(dirname "$0")/../../.." && pwd)
winpath() { echo "Z:${1//\//\\}"; }
mkdir -p "$out"
rm -rf "${out:?}"/*
mkdir -p "$out/sources"

"$root/scripts/wine-prefix.sh" || exit 1
data=${KVI_WINEPREFIX:-$root/build/wineprefix}/drive_c/CvCalvaro/KVI
mkdir -p "$data" "$out/data-before" && cp -a "$data/." "$out/data-before/" || exit 1
trap 'rm -rf "$data" && mkdir -p "$data" && cp -a "$out/data-before/." "$data/"' EXIT

# The sources: one resistance thermometer, R = R0 exp(sqrt(T0 / T)), falling over three decades
# from 1.5 K to 300 K.
perl -e '
  use strict;
  my ($dir) = @ARGV;
  my ($R0, $T0, $pi) = (10, 200, 4 * atan2(1, 1));
  sub R { $R0 * exp(sqrt($T0 / $_[0])) }
  sub T { my $l = log($_[0] / $R0); $T0 / ($l * $l) }
  sub log10 { log($_[0]) / log(10) }
  sub spaced { my ($lo, $hi, $n) = @_; map { $lo * ($hi / $lo) ** ($_ / ($n - 1)) } 0 .. $n - 1 }
  sub put { my ($name, $text) = @_; open(my $f, ">", "$dir/$name") or die "$name: $!"; print $f $text; close $f }

  # The curve file: format 4 (log10 ohm against kelvin), rows in rising units.
  my @t = reverse spaced(1.5, 300, 200);
  my $s = "Sensor Model:   RX-TEST\r\nSerial Number:  S42\r\nData Format:    4      (Log Ohms/Kelvin)\r\n" .
          "SetPoint Limit: 300.0      (Kelvin)\r\nTemperature coefficient:  1 (Negative)\r\n" .
          "Number of Breakpoints:   200\r\n\r\nNo.   Units      Temperature (K)\r\n\r\n";
  $s .= sprintf("%3d  %.12g  %.10g\r\n", $_ + 1, log10(R($t[$_])), $t[$_]) for 0 .. $#t;
  put("X1234.340", $s);

  # Measured points as a spreadsheet in a decimal-comma locale writes them.
  $s = "Temperatur (K);Widerstand (Ohm)\r\n";
  for my $t (spaced(1.5, 300, 1500)) {
    (my $line = sprintf("%.6f;%.4f", $t, R($t))) =~ tr/./,/;
    $s .= "$line\r\n";
  }
  put("X1234-points.csv", $s);

  # A Chebyshev fit of T against Z = log10 R in three ranges, interpolated at its nodes.
  my @edges = (1.5, 8, 50, 300);
  my $order = 14;
  $s = "Number of fit ranges: 3\n";
  for my $r (0 .. 2) {
    my ($zl, $zu) = (log10(R($edges[$r + 1])), log10(R($edges[$r])));
    my $n = $order + 1;
    my @c = (0) x $n;
    for my $k (0 .. $n - 1) {
      my $theta = $pi * ($k + 0.5) / $n;
      my $z = (($zu - $zl) * cos($theta) + $zu + $zl) / 2;
      my $t = T(10 ** $z);
      $c[$_] += 2 / $n * $t * cos($_ * $theta) for 0 .. $n - 1;
    }
    $c[0] /= 2;
    my $m = $r + 1;
    $s .= "FIT RANGE: $m\nFit type for range$m: LOG\nOrder of fit range$m: $order\n" .
          sprintf("Zlower for fit range$m: %.17g\nZupper for fit range$m: %.17g\n", $zl, $zu);
    $s .= sprintf("C(%d) Equation %d: %.17g\n", $_, $m, $c[$_]) for 0 .. $n - 1;
  }
  put("X1234.cof", $s);
' "$out/sources" || exit 1
# And a three-range fit in a calibration service's layout, whose ranges hold only between their
# limit lines and overlap there.
cp "$root/tests/data/curves/real/own-cernox-3range.cof" "$out/sources/" || exit 1

cat >"$out/continue.txt" <<'EOF'
install
expect-value 0
wait-memo "CAN Network Initialized, Calvaro node = 2" 10000
type-serial 1234
press-continue
wait-memo "Temperature control active." 40000
EOF

fail=0
problem() {
  echo "curve-continue: $*" >&2
  fail=1
}
for source in X1234.340 X1234-points.csv X1234.cof own-cernox-3range.cof; do
  run=$out/run-$source
  mkdir -p "$run"
  rm -rf "${data:?}"/* && cp "$root/examples/KVI.ini" "$root/examples/1234.cfg" "$data/" || exit 1

  "$root/scripts/wine-run.sh" "$bits" "$kvicheck" curve import "$(winpath "$out/sources/$source")" \
    --into 'C:\CvCalvaro\KVI\1234.cfg' --force >"$run/import.txt" 2>&1
  rc=$?
  sed 's/\r$//' "$run/import.txt"
  [ $rc = 77 ] && exit 77
  if [ $rc != 0 ]; then
    problem "$source: kvicheck curve import exited with $rc"
    continue
  fi
  cp "$data/1234.cfg" "$run/1234.cfg"
  # Every line but the table's as it was.
  table_line=$(grep -n '^TABLE *=' "$root/examples/1234.cfg" | cut -d: -f1)
  cmp -s <(sed "${table_line}d" "$root/examples/1234.cfg") <(sed "${table_line}d" "$run/1234.cfg") ||
    problem "$source: the import changed more of 1234.cfg than the table's line"

  KVI_SIM_TRACE=$run/trace.txt "$@" --script "$out/continue.txt" --memo-out "$run/memo.txt" \
    >"$run/host.txt" 2>&1
  rc=$?
  sed 's/\r$//' "$run/host.txt"
  [ $rc = 77 ] && exit 77
  [ $rc = 0 ] && grep -q '^script passed' "$run/host.txt" ||
    problem "$source: the host run failed (exit status $rc): Continue did not reach control"

  # The table as the file gives it against the table as the controller received it.
  perl -e '
    use strict;
    my ($cfg, $trace) = @ARGV;
    open(my $f, "<", $cfg) or die "$cfg: $!";
    my ($table) = grep { /^TABLE\s*=/ } <$f>;
    $table =~ s/^TABLE\s*=\s*//;
    my @items = split /\s*,\s*/, $table;
    s/\s+$// for @items;
    my @want = @items[5 .. $#items];
    my $points = @want / 2;
    open(my $t, "<", $trace) or die "$trace: $!";
    my ($count, $no, %got);
    while (<$t>) {
      next unless /^CV_WriteSDO\(.*?(0x680[01])\/(\d+), len \d+, data ([0-9A-F ]+)\) = 0/;
      my ($obj, $sub, @bytes) = ($1, $2, map { hex } split / /, $3);
      if ($obj eq "0x6800" && $sub == 1) { %got = (); }
      elsif ($obj eq "0x6800" && $sub == 6) { $count = $bytes[0]; }
      elsif ($obj eq "0x6801" && $sub == 1) { $no = $bytes[0]; }
      elsif ($obj eq "0x6801") { $got{$no, $sub} = unpack("f<", pack("C4", @bytes)); }
    }
    my $bad = 0;
    if (!defined $count || $count != $points) {
      print "the controller was told ", $count // "no", " points, the file holds $points\n";
      $bad = 1;
    }
    for my $k (1 .. $points) {
      my ($r, $tk) = map { unpack("f<", pack("f<", $_)) } @want[2 * $k - 2, 2 * $k - 1];
      next if defined $got{$k, 2} && defined $got{$k, 3} && $got{$k, 2} == $r && $got{$k, 3} == $tk;
      print "point $k: the file gives $r ohm, $tk K; the controller received ",
            $got{$k, 2} // "nothing", " ohm, ", $got{$k, 3} // "nothing", " K\n";
      $bad = 1;
    }
    print "$points points, each received as the file gives it\n" unless $bad;
    exit $bad;
  ' "$run/1234.cfg" "$run/trace.txt" | tee "$run/table-check.txt" ||
    problem "$source: the controller did not receive the imported table"
done
exit $fail
