#!/bin/sh
# The sonogram of a long file with a 2048-frame window on the log scale, drawn by sondrel3d-snapshot,
# against sox's spectrogram with the same window (sox takes its window from the picture's height:
# -y 1025 is a 2048-point transform) and the same picture width; and the peak memory of that sonogram
# against the classic one (512-frame window, linear).
# Each command runs once untimed (that also warms the page cache), then RUNS (default 5) rounds of
# all four, interleaved so that a busy moment of the machine falls on every command alike. Printed:
# each command's median time and peak memory, the median of the rounds' own ratios and the ratio of
# the medians.
# The file: MINUTES (default 60) of stereo 44.1 kHz 16-bit WAV, written once (the same file
# snapshot-audio-bench.sh uses).
# Usage: bench/snapshot/sonogram-window-bench.sh BUILD_DIR [MINUTES] [RUNS]
set -eu
build=${1:?build directory}
minutes=${2:-60}
runs=${3:-5}
work=${TMPDIR:-/tmp}/sondrel3d-snapshot-bench
mkdir -p "$work"

. "$(dirname "$0")/bench-files.sh"
install_bench_tools "$work" sox
wav=$(long_wav "$work" "$minutes")

width=1109
height=1025
snapshot="$build/bin/sondrel3d-snapshot"
export QT_QPA_PLATFORM=offscreen

# run KEY: runs the command of KEY once under /usr/bin/time, which leaves "seconds kilobytes" in
# $work/time.txt.
run() {
  case $1 in
    sox) set -- sox "$wav" -n spectrogram -x "$width" -y "$height" -o "$work/sono-sox-2048.png" ;;
    window) set -- "$snapshot" --audio "$wav" --sonogram --window 2048 --scale log --size "${width}x${height}" \
      --aa 1 --out "$work/sono-2048-log.png" ;;
    windowpeaks) set -- "$snapshot" --audio "$wav" --sonogram --window 2048 --scale log --detail peaks \
      --size "${width}x${height}" --aa 1 --out "$work/sono-2048-log-peaks.png" ;;
    classic) set -- "$snapshot" --audio "$wav" --sonogram --size "${width}x${height}" --aa 1 --out "$work/sono-classic.png" ;;
  esac
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > "$work/run.log" 2>&1
}
keys="sox window windowpeaks classic"
# median: the middle of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cat "$wav" > /dev/null
echo "file: $wav ($(du -h "$wav" | cut -f1)), pictures ${width}x${height}, $runs rounds, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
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

labels="sox:sox spectrogram (2048-point window)
window:snapshot --sonogram --window 2048 --scale log
windowpeaks:same, peaks mode
classic:snapshot --sonogram (classic: 512, linear)"
echo "$labels" | while IFS=: read -r key label; do
  printf '%-46s %6.2f s %9d KB peak   (runs: %s)\n' "$label" "$(cut -d' ' -f1 "$work/$key.times" | median)" \
    "$(cut -d' ' -f2 "$work/$key.times" | median)" "$(cut -d' ' -f1 "$work/$key.times" | tr '\n' ' ')"
done
# ratio LABEL A B: the median of the rounds' A/B, and A's median over B's median.
ratio() {
  per_round=$(paste -d' ' "$work/$2.times" "$work/$3.times" | awk '{ print $1 / $3 }' | median)
  of_medians=$(awk -v a="$(cut -d' ' -f1 "$work/$2.times" | median)" -v b="$(cut -d' ' -f1 "$work/$3.times" | median)" 'BEGIN { print a / b }')
  printf '%-46s %6.2f per round (median), %5.2f of the medians (target <= 0.5)\n' "$1" "$per_round" "$of_medians"
}
ratio "window 2048 log / sox spectrogram, time" window sox
ratio "same, peaks mode / sox spectrogram, time" windowpeaks sox
awk -v a="$(cut -d' ' -f2 "$work/window.times" | median)" -v b="$(cut -d' ' -f2 "$work/classic.times" | median)" \
  'BEGIN { printf "%-46s %6.2f\n", "window 2048 log / classic, peak memory", a / b }'
