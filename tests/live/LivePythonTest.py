"""Live items through the Python package: blocks appended from a thread of the host, blocks of another
shape refused with their reason, the item kept once ended. Runs as: LivePythonTest.py PYTHON_DIR LIBRARY."""
import array
import math
import sys
import threading
import time

sys.path.insert(0, sys.argv[1])
import sondrel3d  # noqa: E402
from sondrel3d import library as c  # noqa: E402
from sondrel3d.display import RefusedError  # noqa: E402

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def refused(call, *arguments):
    try:
        call(*arguments)
    except RefusedError as error:
        return str(error)
    return ""


display = sondrel3d.Display.offscreen(480, 270, library=sys.argv[2])
check("no live item" in refused(display.live_append, [0.0, 0.0], 2, 48000), "append before start refused")
display.live_start(2, 48000, c.LIVE_WAVEFORM)
block = array.array("f", (0.5 * math.sin(i // 2 * 0.0576) for i in range(960)))


def host():
    for _ in range(40):
        display.live_append(block, 2, 48000)
        time.sleep(0.01)


thread = threading.Thread(target=host)
thread.start()
expected = 40 * 480 * 2 * 4
deadline = time.monotonic() + 20
while time.monotonic() < deadline and display.get_selection()[2] != expected:
    display.process_events()
    time.sleep(0.002)
thread.join()
check(display.get_selection()[2] == expected, f"length {display.get_selection()[2]} != {expected}")

for channels, rate in ((1, 48000), (3, 48000), (2, 44100)):
    reason = refused(display.live_append, block[: channels * 10], channels, rate)
    check("channel count or sample rate" in reason, f"shape {channels} {rate}: {reason!r}")
check("whole frames" in refused(display.live_append, [0.1, 0.2, 0.3], 2, 48000), "odd values refused")
display.live_append([0.25] * 20, 2, 48000)  # a plain sequence of numbers
display.live_append(array.array("d", [0.5] * 20), 2, 48000)  # doubles: converted, not read as pairs of floats
display.live_end()
check(display.get_selection()[2] == expected + 20 * 8, f"length after end {display.get_selection()[2]}")
check("no live item" in refused(display.live_append, block, 2, 48000), "append after end refused")
display.close()

print("\n".join(failures) if failures else "live python: all checks passed")
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
