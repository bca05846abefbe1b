"""Compression through the Python API: MB/s and peak memory for 1, 10 and 100 MB build logs
and a 10 MB mixed log. Each case runs in a fresh interpreter so that its peak resident size is
its own. Then 20 calls on the same 3 MB and 30 MB logs (with repeated blocks and tabs, and C/C++
build logs): how many restored texts and JSON records they give. Then the inputs users send most:
compress("x"), a loop over the real tool outputs under 10 KB of tests/data, and, with --logs DIR,
every *.log file under 1 MiB of DIR (system logs of one line per event), each against zlib level 6
on the same bytes in the same process. --small runs only these.
Run with the module on PYTHONPATH: python3 bench/python_api_bench.py [--small] [--logs DIR]"""
import pathlib
import subprocess
import sys

GENERATORS = r'''
def build_log(size):
    parts, total, i = [], 0, 0
    while total < size:
        n = str(i)
        block = (f"[ {i % 100}%] Building CXX object src/core/CMakeFiles/core.dir/module{n}.cpp.o\n"
                 f"/usr/bin/c++ -DNDEBUG -I/home/user/project/src -O3 -Wall -std=c++20 -fPIC -o "
                 f"src/core/CMakeFiles/core.dir/module{n}.cpp.o -c /home/user/project/src/core/module{n}.cpp\n")
        if i % 7 == 0:
            block += f"/home/user/project/src/core/module{n}.cpp:42:13: warning: unused variable 'x'\n"
        if i % 50 == 0:
            block += "\n"
        parts.append(block)
        total += len(block)
        i += 1
    return "".join(parts)

def mixed_log(size):
    kinds = [
        lambda n: f"[2024-01-02T03:04:05.{int(n) % 1000:03d}Z] INFO request {n} served\n",
        lambda n: f"Traceback (most recent call last):\n  File \"app/main.py\", line {n}, in run\n",
        lambda n: '{"level":"warn","msg":"slow query","ms":' + n + "}\n",
        lambda n: f"    at com.example.Service.handle(Service.java:{n})\n",
        lambda n: f"plain progress line number {n}\n\n",
    ]
    parts, total, i = [], 0, 0
    while total < size:
        line = kinds[i % 5](str(i))
        parts.append(line)
        total += len(line)
        i += 1
    return "".join(parts)

def git_diff(size):
    """Files of hunks shaped like `git diff -U10`: ten context lines, a changed line, ten more."""
    parts, total, f = [], 0, 0
    while total < size:
        block = [f"diff --git a/src/m{f}.c b/src/m{f}.c\nindex 1a2b3c4..5d6e7f8 100644\n"
                 f"--- a/src/m{f}.c\n+++ b/src/m{f}.c\n"]
        for h in range(20):
            at = h * 40 + 1
            block.append(f"@@ -{at},21 +{at},21 @@ int function_{h}(void)\n")
            block += [f" int value_{at + i}(void) {{ return {i}; }}\n" for i in range(10)]
            block.append(f"-int value_{at + 10}(void) {{ return 0; }}\n+int value_{at + 10}(void) {{ return 1; }}\n")
            block += [f" int value_{at + i}(void) {{ return {i}; }}\n" for i in range(11, 21)]
        part = "".join(block)
        parts.append(part)
        total += len(part)
        f += 1
    return "".join(parts)

def log_with_repeated_blocks(size):
    parts, total, i = [], 0, 0
    while total < size:
        block = f"step {i} of the build ran\n"
        if i % 5 == 0:
            block += "\tindented\twith tabs and trailing blanks   \n"
        if i % 7 == 0:
            block += "[2024-01-02T03:04:05Z] the same stamped line again\n"
        if i % 11 == 0:
            block += f"make[2]: Leaving directory '/home/user/project{i % 13}/build'\n"
        if i % 97 == 0:
            block += "\n"
        parts.append(block)
        total += len(block)
        i += 1
    return "".join(parts)

LOGS = {"build": build_log, "mixed": mixed_log, "diff": git_diff, "repeats": log_with_repeated_blocks}
'''

CASE = GENERATORS + r'''
import resource, sys, time
import brevora

kind, megabytes = sys.argv[1], int(sys.argv[2])
text = LOGS[kind](megabytes * 1000 * 1000)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
out = brevora.compress(text)
elapsed = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
size = len(text) / 1e6
print(f"{kind} log {megabytes:>3} MB: {size / elapsed:8.1f} MB/s, peak RSS {peak / 1024:8.1f} MiB "
      f"(before the call {before / 1024:.1f} MiB; limit 4 x input + 50 = {4 * size + 50:.0f} MB), "
      f"output {len(out) / 1e6:.1f} MB of JSON")
'''


REPEATS = GENERATORS + r'''
import hashlib, json, sys, time
import brevora

kind, megabytes = sys.argv[1], int(sys.argv[2])
text = LOGS[kind](megabytes * 1000 * 1000)
restored, records = set(), set()
start = time.perf_counter()
for _ in range(20):
    out = brevora.compress(text)
    restored.add(hashlib.md5(brevora.decompress(out).encode()).hexdigest())
    record = json.loads(out)
    record["metadata"]["processing_time_ms"] = 0  # a timing, never the same twice
    records.add(hashlib.md5(json.dumps(record).encode()).hexdigest())
what = {"repeats": "log with repeated blocks and tabs", "build": "C/C++ build log"}[kind]
print(f"20 calls on a {megabytes:>3} MB {what}: {len(restored)} restored text(s), "
      f"{len(records)} JSON record(s) apart from the processing time ({time.perf_counter() - start:.1f} s)")
'''


SMALL = r'''
import pathlib, statistics, sys, time, zlib
import brevora

ROUNDS = 7

def median_time(call, repeat):
    """The median over ROUNDS rounds of the time of `repeat` calls."""
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(repeat):
            call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)

def side_by_side(texts):
    """Median seconds of one pass over the texts, brevora and zlib -6 alternating round by round."""
    ours, theirs = [], []
    data = [t.encode() for t in texts]
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for t in texts:
            brevora.compress(t)
        ours.append(time.perf_counter() - start)
        start = time.perf_counter()
        for d in data:
            zlib.compress(d, 6)
        theirs.append(time.perf_counter() - start)
    return statistics.median(ours), statistics.median(theirs)

root, logs = pathlib.Path(sys.argv[1]), sys.argv[2]
brevora.compress("x")
per_call = median_time(lambda: brevora.compress("x"), 200) / 200
print(f"compress(\"x\"): {per_call * 1e6:8.1f} us per call")

files = sorted(p for p in (root / "tests" / "data").rglob("*")
               if p.is_file() and p.stat().st_size < 10240 and p.name != "README.md"
               and not p.name.startswith("make_fixtures"))
texts = []
for p in files:
    try:
        texts.append(p.read_text(encoding="utf-8"))
    except UnicodeDecodeError:
        pass
for t in texts:
    brevora.compress(t)  # every plugin's patterns built once before timing
size = sum(len(t.encode()) for t in texts) / 1e6
ours, theirs = side_by_side(texts)
print(f"{len(texts)} real outputs under 10 KB ({size:.2f} MB): {ours / len(texts) * 1e6:8.1f} us per output, "
      f"{size / ours:6.1f} MB/s; zlib -6 {size / theirs:6.1f} MB/s ({theirs / ours:.2f} x our speed)")

if logs:
    total_ours = total_theirs = total_size = 0.0
    slowest = None
    for p in sorted(pathlib.Path(logs).glob("*.log")):
        if p.stat().st_size >= 1 << 20:
            continue
        text = p.read_text(encoding="utf-8", errors="replace")
        brevora.compress(text)
        ours, theirs = side_by_side([text])
        mb = len(text.encode()) / 1e6
        total_ours, total_theirs, total_size = total_ours + ours, total_theirs + theirs, total_size + mb
        ratio = theirs / ours
        slowest = ratio if slowest is None else min(slowest, ratio)
        print(f"  {p.name:28} {mb:6.2f} MB: {mb / ours:6.1f} MB/s, zlib -6 {mb / theirs:6.1f} MB/s "
              f"({ratio:.2f} x zlib's speed)")
    if total_size:
        print(f"logs together: {total_size / total_ours:6.1f} MB/s, zlib -6 {total_size / total_theirs:6.1f} MB/s "
              f"({total_theirs / total_ours:.2f} x zlib's speed; slowest file {slowest:.2f} x)")
'''


def small_inputs(logs):
    root = pathlib.Path(__file__).resolve().parent.parent
    subprocess.run([sys.executable, "-c", SMALL, str(root), logs or ""], check=True)


def main():
    args = sys.argv[1:]
    logs = args[args.index("--logs") + 1] if "--logs" in args else None
    if "--small" in args:
        small_inputs(logs)
        return
    for kind, megabytes in (("build", 1), ("build", 10), ("build", 100), ("mixed", 10), ("diff", 1), ("diff", 10)):
        subprocess.run([sys.executable, "-c", CASE, kind, str(megabytes)], check=True)
    for kind in ("repeats", "build"):
        for megabytes in (3, 30):
            subprocess.run([sys.executable, "-c", REPEATS, kind, str(megabytes)], check=True)
    small_inputs(logs)


if __name__ == "__main__":
    main()
