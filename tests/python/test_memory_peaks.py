"""The memory one compress call takes on top of its loaded input, in a fresh interpreter, as a
multiple of the input: hostile shapes within 8 x input + 50 MB, a build log whose gcc quotes make
Python keep it at 2 bytes per character within 4 x input + 50 MB, each on one CPU and on up to
four."""
import os
import subprocess
import sys

import pytest

# Builds the text, restarts the process's peak resident size, compresses, and prints the peak
# above the size before the call and the input's UTF-8 size.
PEAK = r"""
import sys
import brevora

def build_log(size):
    parts, total, i = [], 0, 0
    while total < size:
        block = (f"[ {i % 100}%] Building CXX object src/core/CMakeFiles/core.dir/module{i}.cpp.o\n"
                 f"/usr/bin/c++ -DNDEBUG -I/home/user/project/src -O3 -Wall -std=c++20 -fPIC -o "
                 f"src/core/CMakeFiles/core.dir/module{i}.cpp.o -c /home/user/project/src/core/module{i}.cpp\n")
        if i % 7 == 0:
            block += f"/home/user/project/src/core/module{i}.cpp:42:13: warning: unused variable \u2018x\u2019\n"
        parts.append(block)
        total += len(block.encode())
        i += 1
    return "".join(parts)

def nested_escapes(size):
    unit = "\\\\\\\"\\u005c\\n"
    return '{"msg":"' + unit * (size // len(unit)) + '"}'

def distinct_paths(count):
    return "".join(f"/home/user/project/src/module{i % 997}/unit{i // 997}/file{i}.cpp\n" for i in range(count))

def high_water():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))

kind, amount = sys.argv[1], int(sys.argv[2])
text = {"gcc": build_log, "nested": nested_escapes, "paths": distinct_paths}[kind](amount)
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
