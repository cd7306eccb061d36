#!/bin/sh
# Time and peak memory of sondrel3d-snapshot --audio, all in one run, against
# the references: the waveform (in both detail modes) against ffmpeg's
# showwavespic and a plain libsndfile read of the same file, the sonogram
# against sox's spectrogram; then the ratios. The file: MINUTES (default 60) of
# stereo 44.1 kHz 16-bit WAV, written once.
# Usage: bench/snapshot/snapshot-audio-bench.sh BUILD_DIR [MINUTES]
set -eu
build=${1:?build directory}
minutes=${2:-60}
work=${TMPDIR:-/tmp}/sondrel3d-snapshot-bench
mkdir -p "$work"

. "$(dirname "$0")/bench-files.sh"
install_bench_tools "$work" ffmpeg sox
wav=$(long_wav "$work" "$minutes")

size=1109x556
width=${size%x*}
height=${size#*x}
# measure KEY LABEL COMMAND...: prints seconds and peak memory, keeps the seconds as KEY.
measure() {
  key=$1 label=$2; shift 2
  if ! /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > "$work/$key.log" 2>&1; then
    echo "$label: failed (see $work/$key.log)"
    eval "t_$key="
    return
  fi
  read -r seconds kilobytes < "$work/time.txt"
  printf '%-40s %8.2f s %9d KB peak\n' "$label" "$seconds" "$kilobytes"
  eval "t_$key=$seconds"
}
# ratio LABEL A B: A's time over B's, with the target.
ratio() {
  eval "a=\${t_$2:-} b=\${t_$3:-}"
  if [ -z "$a" ] || [ -z "$b" ]; then
    printf '%-52s    -\n' "$1"
    return
  fi
  awk -v a="$a" -v b="$b" -v l="$1" -v t="$4" 'BEGIN { printf "%-52s %6.2f (target %s)\n", l, (b > 0 ? a / b : 0), t }'
}

export QT_QPA_PLATFORM=offscreen
echo "file: $wav ($(du -h "$wav" | cut -f1)), pictures $size, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure plain "plain libsndfile read" "$build/bin/PlainSndfileRead" "$wav"
measure ffmpeg "ffmpeg showwavespic" ffmpeg -nostdin -v error -y -i "$wav" \
  -filter_complex "showwavespic=s=${size}:split_channels=1" -frames:v 1 "$work/wave-ffmpeg.png"
measure wavedecimated "snapshot --audio (decimated)" "$build/bin/sondrel3d-snapshot" --audio "$wav" --size "$size" --out "$work/wave-decimated.png"
measure wavepeaks "snapshot --audio (peaks)" "$build/bin/sondrel3d-snapshot" --audio "$wav" --size "$size" --detail peaks --out "$work/wave-peaks.png"
measure sox "sox spectrogram" sox "$wav" -n spectrogram -x "$width" -y 257 -o "$work/sono-sox.png"
measure sonodecimated "snapshot --audio --sonogram (decimated)" "$build/bin/sondrel3d-snapshot" --audio "$wav" --sonogram --size "$size" --out "$work/sono-decimated.png"
measure sonopeaks "snapshot --audio --sonogram (peaks)" "$build/bin/sondrel3d-snapshot" --audio "$wav" --sonogram --size "$size" --detail peaks --out "$work/sono-peaks.png"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
ratio "waveform (peaks) / plain libsndfile read" wavepeaks plain "<= 1.5"
ratio "waveform (decimated) / plain libsndfile read" wavedecimated plain "<= 1.5"
ratio "waveform (peaks) / ffmpeg showwavespic" wavepeaks ffmpeg "-"
ratio "sonogram (peaks) / sox spectrogram" sonopeaks sox "<= 0.5"
ratio "sonogram (decimated) / sox spectrogram" sonodecimated sox "<= 0.5"
