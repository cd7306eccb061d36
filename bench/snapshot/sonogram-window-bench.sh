#!/bin/sh
# The sonogram of a long file with a 2048-frame window on the log scale, drawn by sondrel3d-snapshot,
# against sox's spectrogram with the same window (sox takes its window from the picture's height:
# -y 1025 is a 2048-point transform) and the same picture width; and the peak memory of that sonogram
# against the classic one (512-frame window, linear). Each picture is made RUNS times (default 5) after
# one untimed run that warms the page cache; the medians are printed, then the ratio.
# The file: MINUTES (default 60) of stereo 44.1 kHz 16-bit WAV, written once (the same file
# snapshot-audio-bench.sh uses). sox is a bench tool only: installed here, when it is missing and the
# script runs as root, and nowhere else.
# Usage: bench/snapshot/sonogram-window-bench.sh BUILD_DIR [MINUTES] [RUNS]
set -eu
build=${1:?build directory}
minutes=${2:-60}
runs=${3:-5}
work=${TMPDIR:-/tmp}/sondrel3d-snapshot-bench
mkdir -p "$work"

if ! command -v sox > /dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "sox is missing: run this once as root to install it (apt-get install sox)" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y sox > "$work/apt.log" 2>&1 || {
    apt-get update > /dev/null 2>&1
    DEBIAN_FRONTEND=noninteractive apt-get install -y sox > "$work/apt.log" 2>&1
  }
fi

wav="$work/stereo-${minutes}min.wav"
if [ ! -f "$wav" ]; then
  python3 - "$wav" "$minutes" <<'PY'
import math, struct, sys, array
path, minutes = sys.argv[1], int(sys.argv[2])
frames = minutes * 60 * 44100
with open(path, "wb") as out:
    data_bytes = frames * 4
    out.write(b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVE" + b"fmt " +
              struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) + b"data" + struct.pack("<I", data_bytes))
    # One second of a chirp on the left and noise-like steps on the right, repeated.
    second = array.array("h")
    for i in range(44100):
        second.append(int(12000 * math.sin(i * i * 1e-5)))
        second.append(int(((i * 7919) % 20001) - 10000))
    block = second.tobytes()
    for _ in range(minutes * 60):
        out.write(block)
PY
fi

width=1109
height=1025
# median KEY LABEL COMMAND...: one untimed run, then RUNS timed ones; prints the median seconds and
# the median peak memory, keeps the seconds as t_KEY and the kilobytes as m_KEY.
median() {
  key=$1 label=$2; shift 2
  if ! "$@" > "$work/$key.log" 2>&1; then
    echo "$label: failed (see $work/$key.log)"
    eval "t_$key= m_$key="
    return
  fi
  : > "$work/$key.times"
  i=0
  while [ "$i" -lt "$runs" ]; do
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > "$work/$key.log" 2>&1
    cat "$work/time.txt" >> "$work/$key.times"
    i=$((i + 1))
  done
  seconds=$(cut -d' ' -f1 "$work/$key.times" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  kilobytes=$(cut -d' ' -f2 "$work/$key.times" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  printf '%-52s %8.2f s %9d KB peak   (runs: %s)\n' "$label" "$seconds" "$kilobytes" "$(cut -d' ' -f1 "$work/$key.times" | tr '\n' ' ')"
  eval "t_$key=$seconds m_$key=$kilobytes"
}

export QT_QPA_PLATFORM=offscreen
cat "$wav" > /dev/null
echo "file: $wav ($(du -h "$wav" | cut -f1)), pictures ${width}x${height}, $runs runs each, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
snapshot="$build/bin/sondrel3d-snapshot"
median sox "sox spectrogram (2048-point window)" \
  sox "$wav" -n spectrogram -x "$width" -y "$height" -o "$work/sono-sox-2048.png"
median window "snapshot --sonogram --window 2048 --scale log" \
  "$snapshot" --audio "$wav" --sonogram --window 2048 --scale log --size "${width}x${height}" --aa 1 --out "$work/sono-2048-log.png"
median windowpeaks "same, peaks mode" \
  "$snapshot" --audio "$wav" --sonogram --window 2048 --scale log --detail peaks --size "${width}x${height}" --aa 1 --out "$work/sono-2048-log-peaks.png"
median classic "snapshot --sonogram (classic: 512, linear)" \
  "$snapshot" --audio "$wav" --sonogram --size "${width}x${height}" --aa 1 --out "$work/sono-classic.png"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v a="$t_window" -v b="$t_sox" 'BEGIN { printf "%-52s %6.2f (target <= 0.5)\n", "window 2048 log / sox spectrogram, time", a / b }'
awk -v a="$t_windowpeaks" -v b="$t_sox" 'BEGIN { printf "%-52s %6.2f (target <= 0.5)\n", "same, peaks mode / sox spectrogram, time", a / b }'
awk -v a="$m_window" -v b="$m_classic" 'BEGIN { printf "%-52s %6.2f\n", "window 2048 log / classic, peak memory", a / b }'
