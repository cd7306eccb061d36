#!/bin/sh
# Time and peak memory of sondrel3d-snapshot --audio (waveform and sonogram, in
# both detail modes) against a plain libsndfile read of the same file, all in one
# run. The file: MINUTES (default 60) of stereo 44.1 kHz 16-bit WAV, written once.
# Usage: bench/snapshot/snapshot-audio-bench.sh BUILD_DIR [MINUTES]
set -eu
build=${1:?build directory}
minutes=${2:-60}
work=${TMPDIR:-/tmp}/sondrel3d-snapshot-bench
mkdir -p "$work"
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
measure() {
  label=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2>&1 || { echo "$label: failed"; return; }
  read -r seconds kilobytes < "$work/time.txt"
  printf '%-34s %8.2f s %9d KB peak\n' "$label" "$seconds" "$kilobytes"
}
export QT_QPA_PLATFORM=offscreen
echo "file: $wav ($(du -h "$wav" | cut -f1))"
measure "plain libsndfile read" "$build/bin/PlainSndfileRead" "$wav"
measure "snapshot --audio (seed)" "$build/bin/sondrel3d-snapshot" --audio "$wav" --out "$work/wave-seed.png"
measure "snapshot --audio (peaks)" "$build/bin/sondrel3d-snapshot" --audio "$wav" --detail peaks --out "$work/wave-peaks.png"
measure "snapshot --audio --sonogram (seed)" "$build/bin/sondrel3d-snapshot" --audio "$wav" --sonogram --out "$work/sono-seed.png"
measure "snapshot --audio --sonogram (peaks)" "$build/bin/sondrel3d-snapshot" --audio "$wav" --sonogram --detail peaks --out "$work/sono-peaks.png"
