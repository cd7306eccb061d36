# Shared by the picture benches (sourced, not run): the reference tools and the long WAV file.

# install_bench_tools WORK TOOL...: the reference tools are bench tools only, installed here (when
# missing and run as root) and nowhere else.
install_bench_tools() {
  tools_work=$1; shift
  missing=
  for tool in "$@"; do
    command -v "$tool" > /dev/null 2>&1 || missing="$missing $tool"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing:$missing; run this once as root to install them" >&2
    exit 1
  fi
  # shellcheck disable=SC2086 # one word per package
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing > "$tools_work/apt.log" 2>&1 || {
    apt-get update > /dev/null 2>&1
    DEBIAN_FRONTEND=noninteractive apt-get install -y $missing > "$tools_work/apt.log" 2>&1
  }
}

# long_wav WORK MINUTES: prints the path of MINUTES of stereo 44.1 kHz 16-bit WAV, written once.
long_wav() {
  wav_path="$1/stereo-$2min.wav"
  if [ ! -f "$wav_path" ]; then
    python3 - "$wav_path" "$2" <<'PY'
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
  echo "$wav_path"
}
