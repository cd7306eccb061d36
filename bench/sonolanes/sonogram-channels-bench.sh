#!/bin/sh
# The sonogram of a long stereo file read as the mix and with a lane per channel, drawn by
# sondrel3d-snapshot: time and peak memory of --channels each against --channels mix (both at the
# classic window, so the lanes read through the window pool and the mix through the back end's
# spectra), and of the colour scale against none.
# Each command runs once untimed (that also warms the page cache), then RUNS (default 5) rounds of
# all of them, interleaved so that a busy moment of the machine falls on every command alike.
# Printed: each command's median time and peak memory and the median of the rounds' ratios.
# The file: MINUTES (default 60) of stereo 44.1 kHz 16-bit WAV (the file of the snapshot benches).
# Usage: bench/sonolanes/sonogram-channels-bench.sh BUILD_DIR [MINUTES] [RUNS]
set -eu
build=${1:?build directory}
minutes=${2:-60}
runs=${3:-5}
work=${TMPDIR:-/tmp}/sondrel3d-snapshot-bench
mkdir -p "$work"

. "$(dirname "$0")/../snapshot/bench-files.sh"
wav=$(long_wav "$work" "$minutes")
snapshot="$build/bin/sondrel3d-snapshot"
export QT_QPA_PLATFORM=offscreen

run() {
  case $1 in
    mix) set -- "$snapshot" --audio "$wav" --sonogram --channels mix --size 1109x556 --aa 1 --out "$work/lanes-mix.png" ;;
    each) set -- "$snapshot" --audio "$wav" --sonogram --channels each --size 1109x556 --aa 1 --out "$work/lanes-each.png" ;;
    scale) set -- "$snapshot" --audio "$wav" --sonogram --colour-scale --size 1109x556 --aa 1 --out "$work/lanes-scale.png" ;;
  esac
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > "$work/run.log" 2>&1
}
keys="mix each scale"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cat "$wav" > /dev/null
echo "file: $wav ($(du -h "$wav" | cut -f1)), $runs rounds, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for key in $keys; do
  run "$key" || { echo "$key failed:" >&2; cat "$work/run.log" >&2; exit 1; }
  : > "$work/$key.times"
done
round=0
while [ "$round" -lt "$runs" ]; do
  for key in $keys; do
    run "$key"
    cat "$work/time.txt" >> "$work/$key.times"
  done
  round=$((round + 1))
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for key in $keys; do
  printf '%-6s %6.2f s %9d KB peak   (runs: %s)\n' "$key" "$(cut -d' ' -f1 "$work/$key.times" | median)" \
    "$(cut -d' ' -f2 "$work/$key.times" | median)" "$(cut -d' ' -f1 "$work/$key.times" | tr '\n' ' ')"
done
ratio() {
  time_ratio=$(paste -d' ' "$work/$2.times" "$work/$3.times" | awk '{ print $1 / $3 }' | median)
  memory_ratio=$(paste -d' ' "$work/$2.times" "$work/$3.times" | awk '{ print $2 / $4 }' | median)
  printf '%-30s time %5.2fx, peak memory %5.2fx (medians of the rounds)\n' "$1" "$time_ratio" "$memory_ratio"
}
ratio "each channel / mix" each mix
ratio "colour scale / none" scale mix
