"""The memory one compress call takes on top of its loaded input, in a fresh interpreter, as a
multiple of the input: hostile shapes within 8 x input + 50 MB, a build log whose gcc quotes make
Python keep it at 2 bytes per character within 4 x input + 50 MB, each on one CPU and on up to
four and eight."""
import importlib.util
import os
import pathlib
import subprocess
import sys

import pytest

# The inputs are the benchmark's own (bench/python_api_bench.py), so that the test and the
# table of memory goals measure the same texts.
_spec = importlib.util.spec_from_file_location(
    "python_api_bench", pathlib.Path(__file__).resolve().parents[2] / "bench" / "python_api_bench.py")
_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_bench)

# Builds the text, restarts the process's peak resident size, compresses, and prints the peak
# above the size before the call and the input's UTF-8 size.
PEAK = _bench.GENERATORS + r"""
import sys
import brevora

def high_water():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))

kind, amount = sys.argv[1], int(sys.argv[2])
text = {"gcc": gcc_build_log, "nested": nested_escapes, "paths": distinct_paths}[kind](amount)
brevora.compress("warm up " * 300)
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = high_water()
brevora.compress(text)
print(high_water() - before, len(text.encode()))
"""


def peak_above_input(kind, amount, cpus):
    command = [sys.executable, "-c", PEAK, kind, str(amount)]
    command = ["taskset", "-c", ",".join(str(c) for c in cpus)] + command
    added, size = map(int, subprocess.run(command, check=True, capture_output=True, text=True).stdout.split())
    return added, size


def cpu_sets():
    """One CPU, up to four and up to eight: what grows with the workers shows on the most."""
    usable = sorted(os.sched_getaffinity(0))
    sets = [usable[:1]]
    if len(usable) > 1:
        sets.append(usable[:4])
    if len(usable) > 4:
        sets.append(usable[:8])
    return sets


@pytest.mark.skipif(not os.access("/proc/self/clear_refs", os.W_OK) or not os.path.exists("/usr/bin/taskset"),
                    reason="the peak resident size cannot be restarted here")
@pytest.mark.parametrize("kind,amount,per_byte", [
    ("nested", 10_900_000, 8),  # one JSON string of nested escapes
    ("paths", 400_000, 8),  # every path a different one
    ("gcc", 30_000_000, 4),  # gcc's quotes: Python keeps the text and the record at 2 bytes a character
])
def test_compress_peak_stays_within_a_multiple_of_the_input(kind, amount, per_byte):
    for cpus in cpu_sets():
        added, size = peak_above_input(kind, amount, cpus)
        assert added <= per_byte * size + 50_000_000, (cpus, added / size)
