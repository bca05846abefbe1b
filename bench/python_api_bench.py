"""Compression through the Python API: MB/s and peak memory for 1, 10 and 100 MB build logs
and a 10 MB mixed log. Each case runs in a fresh interpreter so that its peak resident size is
its own. Then 20 calls on the same 3 MB and 30 MB logs (with repeated blocks and tabs, and C/C++
build logs): how many restored texts and JSON records they give. Run with the module on
PYTHONPATH: python3 bench/python_api_bench.py"""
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


def main():
    for kind, megabytes in (("build", 1), ("build", 10), ("build", 100), ("mixed", 10), ("diff", 1), ("diff", 10)):
        subprocess.run([sys.executable, "-c", CASE, kind, str(megabytes)], check=True)
    for kind in ("repeats", "build"):
        for megabytes in (3, 30):
            subprocess.run([sys.executable, "-c", REPEATS, kind, str(megabytes)], check=True)


if __name__ == "__main__":
    main()
