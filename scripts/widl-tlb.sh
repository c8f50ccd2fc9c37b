#!/usr/bin/env bash
# Runs widl to make a type library, then sets the library's creation time to SOURCE_DATE_EPOCH
# (scripts/source-date.sh): widl stamps the time of the build into it twice, as text ("Created by
# WIDL version ... at <date>") and as a number, and honours no setting for it.
#   widl-tlb.sh OUT.tlb widl [args...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$1
shift
started=$(date +%s)
"$@"
epoch=$("$here/scripts/source-date.sh" --print)
perl -e '
  my ($file, $epoch, $lo, $hi) = @ARGV;
  open(my $h, "+<:raw", $file) or die "$file: $!\n";
  my $data = do { local $/; <$h> };
  my $stamp = gmtime($epoch);    # the same 24-character form as the text it replaces
  my $texts = ($data =~ s/(Created by WIDL version [^\0\n]* at )\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}/$1$stamp/g);
  my @at;
  for (my $o = 0; $o + 4 <= length($data); $o++) {
    my $v = unpack("V", substr($data, $o, 4));
    push @at, $o if $v >= $lo && $v <= $hi;
  }
  die "$file: " . scalar(@at) . " creation times found, expected at most 1\n" if @at > 1;
  substr($data, $_, 4) = pack("V", $epoch) for @at;
  seek($h, 0, 0);
  print $h $data;
  close($h) or die "$file: $!\n";
' "$out" "$epoch" $((started - 1)) "$(date +%s)"
