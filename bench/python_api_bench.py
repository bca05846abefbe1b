"""Compression through the Python API: MB/s and peak memory for 1, 10 and 100 MB build logs
and a 10 MB mixed log. Each case runs in a fresh interpreter so that its peak resident size is
its own. Then 20 calls on the same 3 MB and 30 MB logs (with repeated blocks and tabs, and C/C++
build logs): how many restored texts and JSON records they give. Then memory: the peak that one
compress adds on top of the loaded input (a build log, a system log and one line of words, and
with --logs DIR the files of DIR repeated, at 10, 30 and 100 MB), as a multiple of the input, the
peak of decompress as a multiple of its JSON and of the text it restores, and how its time per MB
grows from 1 MB to 100 MB;
--memory runs only these. Then the inputs users send most:
compress("x"), a loop over the real tool outputs under 10 KB of tests/data, and, with --logs DIR,
the real outputs of 1 to 10 KB of tests/data and examples/, and, with --logs DIR, every *.log file
under 1 MiB of DIR (system logs of one line per event) read as text and with its CR LF kept, each
against zlib level 6 on the same bytes in the same process. --small runs only these. --pieces
compares a 100 MB system log (and, with --logs DIR, one made of DIR's logs) compressed whole with
its pieces below 1 MiB, on all CPUs and on one. --table measures each goal of
the table of speed and memory goals as a ratio in one process (--table-memory its memory rows);
--mixes times real output with secret pairs, waiting names and lone "{" at 1 to 8 MB and on 1 to
8 CPUs.
Run with the module on PYTHONPATH: python3 bench/python_api_bench.py [--small | --memory] [--logs DIR]"""
import pathlib
import subprocess
import sys

GENERATORS = f'ROOT = {str(pathlib.Path(__file__).resolve().parent.parent)!r}\n' + r'''
def build_log(size, open_quote="'", close_quote="'"):
    parts, total, i = [], 0, 0
    while total < size:
        n = str(i)
        block = (f"[ {i % 100}%] Building CXX object src/core/CMakeFiles/core.dir/module{n}.cpp.o\n"
                 f"/usr/bin/c++ -DNDEBUG -I/home/user/project/src -O3 -Wall -std=c++20 -fPIC -o "
                 f"src/core/CMakeFiles/core.dir/module{n}.cpp.o -c /home/user/project/src/core/module{n}.cpp\n")
        if i % 7 == 0:
            block += f"/home/user/project/src/core/module{n}.cpp:42:13: warning: unused variable {open_quote}x{close_quote}\n"
        if i % 50 == 0:
            block += "\n"
        parts.append(block)
        total += len(block.encode())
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

def system_log(size):
    """Syslog lines of a few daemons, with times, hosts, process ids and addresses that vary."""
    daemons = [
        lambda n, r: f"sshd(pam_unix)[{19000 + r % 997}]: authentication failure; logname= uid=0 euid=0 "
                     f"tty=NODEVssh ruser= rhost=218.188.{r % 256}.{n % 256}",
        lambda n, r: f"sshd[{20000 + r % 883}]: Failed password for invalid user admin{r % 17} from "
                     f"10.{r % 256}.{n % 256}.{r % 7} port {1024 + r % 60000} ssh2",
        lambda n, r: f"kernel: [{n // 10}.{r % 1000000:06d}] eth0: link up, 1000Mbps, full-duplex",
        lambda n, r: f"CRON[{r % 30000}]: (root) CMD (run-parts /etc/cron.hourly)",
        lambda n, r: f"systemd[1]: Started Session {n} of user u{r % 50}.",
        lambda n, r: f"ftpd[{r % 30000}]: connection from 192.168.{r % 256}.{n % 256} () at "
                     f"Sun Jul 17 {n % 24:02d}:{r % 60:02d}:{n % 60:02d} 2005",
    ]
    parts, total, n, r = [], 0, 0, 12345
    while total < size:
        r = (r * 1103515245 + 12345) % 2147483648
        line = (f"Jun {1 + n // 86400 % 28:2d} {n // 3600 % 24:02d}:{n // 60 % 60:02d}:{n % 60:02d} "
                f"host{(r >> 12) % 5} {daemons[(r >> 16) % 6](n, r >> 8)}\n")
        parts.append(line)
        total += len(line)
        n += 1
    return "".join(parts)

def varied_logs(directory, size):
    """The lines of the *.log files of a directory (system logs of one line per event), over and
    over up to `size` characters, each line's digits put through one of 97 fixed permutations
    picked by its position, so that repeated lines differ as real ones do."""
    import pathlib, random
    lines = []
    for p in sorted(pathlib.Path(directory).glob("*.log")):
        lines += p.read_bytes().decode("utf-8", "replace").replace("\r\n", "\n").splitlines(keepends=True)
    rng = random.Random(3)
    tables = []
    for _ in range(97):
        digits = list("0123456789")
        rng.shuffle(digits)
        tables.append(str.maketrans("0123456789", "".join(digits)))
    parts, total, i = [], 0, 0
    while total < size:
        line = lines[i % len(lines)].translate(tables[(i * 7919 + i // len(lines) * 31) % 97])
        parts.append(line)
        total += len(line)
        i += 1
    return "".join(parts)

def real_outputs_of_1_to_10_kb():
    """Real tool output of 1 to 10 KB: every file of tests/data and examples/ that a tool wrote
    (no README, script or expected output), cut at line ends into parts of at most 10 KB, the
    parts of at least 1 KB, read as bytes (CR LF kept)."""
    import pathlib
    root = pathlib.Path(ROOT)
    texts = []
    for p in sorted(list((root / "tests" / "data").rglob("*")) + list((root / "examples").glob("*"))):
        if (not p.is_file() or p.name.startswith(("README", "make_", ".")) or p.suffix in (".sh", ".py", ".md")
                or "expected" in p.parts):
            continue
        data = p.read_bytes()
        while data:
            cut = len(data) if len(data) <= 10240 else data.rfind(b"\n", 0, 10240) + 1
            if cut <= 0:
                break
            part, data = data[:cut], data[cut:]
            try:
                text = part.decode("utf-8")
            except UnicodeDecodeError:
                continue
            if len(part) >= 1024:
                texts.append(text)
    return texts

def word_line(size):
    """One line of words and no line feed."""
    words = ["alpha", "build", "compile", "delta", "error", "file", "go", "header", "index", "job",
             "kernel", "link", "module", "node", "object", "path", "query", "run", "stage", "test"]
    block = " ".join(words[(i * 7 + i // 20) % len(words)] + str(i % 97) for i in range(4096)) + " "
    return (block * (size // len(block) + 1))[:size]

LOGS = {"build": build_log, "mixed": mixed_log, "diff": git_diff, "repeats": log_with_repeated_blocks,
        "system": system_log, "words": word_line}

def gcc_build_log(size):
    """A build log as gcc writes it in a UTF-8 locale: its quotes (U+2018, U+2019) are the few
    characters above U+00FF, so that Python keeps the text at 2 bytes per character."""
    return build_log(size, "\u2018", "\u2019")

def container_records(size, coloured):
    """Container log records of one JSON object a line; `coloured`: the level in colour codes
    written as JSON escapes (\\u001b[32m) inside the strings."""
    levels = [("INFO", "32"), ("WARN", "33"), ("ERROR", "31"), ("DEBUG", "36")]
    parts, total, i = [], 0, 0
    while total < size:
        level, colour = levels[i % 7 % 4]
        shown = f"\\u001b[{colour}m{level}\\u001b[0m" if coloured else level
        line = (f'{{"log":"2024-01-02T03:04:{i % 60:02d}.{i % 1000:03d}Z {shown} [worker-{i % 8}] '
                f'GET /api/items/{i} answered 200 in {i % 97} ms\\n","stream":"stdout",'
                f'"time":"2024-01-02T03:04:{i % 60:02d}.{i % 1000:03d}123456Z"}}\n')
        parts.append(line)
        total += len(line)
        i += 1
    return "".join(parts)

def nested_escapes(size):
    """One JSON string of nested escapes."""
    unit = "\\\\\\\"\\u005c\\n"
    return '{"msg":"' + unit * (size // len(unit)) + '"}'

def distinct_paths(count):
    """One path a line, every one of them different."""
    return "".join(f"/home/user/project/src/module{i % 997}/unit{i // 997}/file{i}.cpp\n" for i in range(count))

def coloured_pairs(size):
    """Secret names in colour codes, each with its value on the next line, lines ended by a
    carriage return alone, as a terminal recording keeps them."""
    parts, total, i = [], 0, 0
    while total < size:
        pair = f"\x1b[1mpassword:\x1b[0m\rFAKEvalue{i:08d}\r" if i % 3 else f"\x1b[33mapi_token:\x1b[0m FAKEtoken{i:08d}\r"
        parts.append(pair)
        total += len(pair)
        i += 1
    return "".join(parts)

def waiting_records(size):
    """Container log records whose message ends with a secret's name, its value in a later record
    or never."""
    parts, total, i = [], 0, 0
    while total < size:
        message = "password:" if i % 4 else f"FAKEvalue{i:08d}"
        record = f'{{"log":"{message}\\n","stream":"stdout","time":"2024-05-01T10:00:{i % 60:02d}.000Z"}}\n'
        parts.append(record)
        total += len(record)
        i += 1
    return "".join(parts)

def real_outputs_with_pairs(size):
    """The real tool outputs under 10 KB of tests/data in a fixed shuffled order, a secret's name
    and its value on the next line between every two of them, repeated up to `size` characters."""
    import pathlib, random
    texts = []
    for p in sorted((pathlib.Path(ROOT) / "tests" / "data").rglob("*")):
        if p.is_file() and p.stat().st_size < 10240 and p.name != "README.md" and not p.name.startswith("make_fixtures"):
            try:
                texts.append(p.read_text(encoding="utf-8"))
            except UnicodeDecodeError:
                pass
    random.Random(7).shuffle(texts)
    parts, total, i = [], 0, 0
    while total < size:
        text = texts[i % len(texts)]
        part = (text if text.endswith("\n") else text + "\n") + f"Your API token:\nFAKEtoken{i:08d}\n"
        parts.append(part)
        total += len(part)
        i += 1
    return "".join(parts)

TABLE_INPUTS = {"gcc": gcc_build_log, "nested": nested_escapes, "pairs": coloured_pairs,
                "records": waiting_records, "realmix": real_outputs_with_pairs}

def logs_of(directory, size):
    """The *.log files of a directory one after the other, repeated up to `size` characters."""
    import pathlib
    texts = [p.read_text(encoding="utf-8", errors="replace") for p in sorted(pathlib.Path(directory).glob("*.log"))]
    whole = "".join(t if t.endswith("\n") else t + "\n" for t in texts)
    return (whole * (size // max(len(whole), 1) + 1))[:size]

def input_of(kind, megabytes, directory=""):
    if kind == "logs":
        return logs_of(directory, megabytes * 1000 * 1000)
    return LOGS[kind](megabytes * 1000 * 1000)

def rss_now():
    """The resident size in bytes, and the peak from now on restarted when the system lets us."""
    with open("/proc/self/status") as status:
        rss = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmRSS:"))
    try:
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5")
    except OSError:
        rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024  # the peak so far, then
    return rss

def peak_rss():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
'''

CASE = r'''
import resource, sys, time
import brevora
''' + GENERATORS + r'''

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


REPEATS = r'''
import hashlib, json, resource, sys, time
import brevora
''' + GENERATORS + r'''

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


# One compress in a fresh interpreter: the peak resident size it adds on top of the loaded input,
# as a multiple of the input; the JSON goes to a file for the decompress cases.
MEMORY_COMPRESS = r'''
import resource, sys, time
import brevora
''' + GENERATORS + r'''
kind, megabytes, directory, json_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
text = input_of(kind, megabytes, directory)
size = len(text.encode())
before = rss_now()
start = time.perf_counter()
out = brevora.compress(text)
elapsed = time.perf_counter() - start
added = peak_rss() - before
limit = 4 * size + 50e6
print(f"compress {kind:6} {megabytes:>3} MB: peak {added / 1e6:7.1f} MB above the input = {added / size:5.2f} x input "
      f"(limit 4 x + 50 MB = {limit / 1e6:5.0f} MB: {'within' if added < limit else 'OVER'}), {size / 1e6 / elapsed:6.1f} MB/s")
with open(json_path, "w", encoding="utf-8") as f:
    f.write(out)
'''

# decompress of a saved JSON in a fresh interpreter: its peak as a multiple of the JSON, and its
# best time per MB of restored text; prints "seconds_per_mb" last for the caller.
MEMORY_DECOMPRESS = r'''
import resource, sys, time
import brevora
''' + GENERATORS + r'''
kind, megabytes, json_path, rounds = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
with open(json_path, encoding="utf-8") as f:
    record = f.read()
size = len(record.encode())
before = rss_now()
best = None
for i in range(rounds):
    start = time.perf_counter()
    restored = brevora.decompress(record)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
    if i == 0:
        added = peak_rss() - before
        text_size = len(restored.encode())
    del restored
per_mb = best / megabytes
print(f"decompress {kind:6} {megabytes:>3} MB: JSON {size / 1e6:6.1f} MB, peak {added / 1e6:7.1f} MB above it = "
      f"{added / size:5.2f} x the JSON (limit 4 x: {'within' if added < 4 * size else 'OVER'}) = "
      f"{added / text_size:4.2f} x the restored text, {per_mb * 1e3:7.2f} ms per MB of text")
print(per_mb)
'''


def memory_cases(logs):
    """Peak memory of compress and decompress at 10, 30 and 100 MB, and how decompress's time per
    MB grows from 1 MB to 100 MB, each call in a fresh interpreter."""
    import tempfile
    kinds = ["build", "system", "words"] + (["logs"] if logs else [])
    with tempfile.TemporaryDirectory() as scratch:
        for kind in kinds:
            per_mb = {}
            for megabytes in (1, 10, 30, 100):
                json_path = str(pathlib.Path(scratch) / f"{kind}{megabytes}.json")
                compressed = subprocess.run([sys.executable, "-c", MEMORY_COMPRESS, kind, str(megabytes), logs or "",
                                             json_path], check=True, capture_output=True, text=True).stdout
                if megabytes > 1:
                    print(compressed, end="")
                rounds = 9 if megabytes == 1 else 2
                lines = subprocess.run([sys.executable, "-c", MEMORY_DECOMPRESS, kind, str(megabytes), json_path,
                                        str(rounds)], check=True, capture_output=True, text=True).stdout.splitlines()
                print(lines[0])
                per_mb[megabytes] = float(lines[1])
                pathlib.Path(json_path).unlink()
            ratio = per_mb[100] / per_mb[1]
            print(f"decompress {kind:6}: time per MB at 100 MB = {ratio:.2f} x that at 1 MB "
                  f"(limit 1.3: {'within' if ratio <= 1.3 else 'OVER'})")


SMALL = r'''
import pathlib, statistics, sys, time, zlib
import brevora
''' + GENERATORS + r'''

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
    """Median CPU seconds of one pass over the texts, brevora and zlib -6 alternating round by
    round, and the median of the rounds' ratios (our time over zlib's). Every call here runs on
    this thread, so its CPU time is not lengthened by other work on the machine."""
    ours, theirs = [], []
    data = [t.encode() for t in texts]
    for _ in range(ROUNDS):
        start = time.process_time()
        for t in texts:
            brevora.compress(t)
        ours.append(time.process_time() - start)
        start = time.process_time()
        for d in data:
            zlib.compress(d, 6)
        theirs.append(time.process_time() - start)
    ratio = statistics.median(o / t for o, t in zip(ours, theirs))
    return statistics.median(ours), statistics.median(theirs), ratio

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
ours, theirs, ratio = side_by_side(texts)
print(f"{len(texts)} real outputs under 10 KB ({size:.2f} MB): {ours / len(texts) * 1e6:8.1f} us per output, "
      f"{size / ours:6.1f} MB/s; zlib -6 {size / theirs:6.1f} MB/s; time per call = {ratio:.2f} x zlib -6's")

texts = real_outputs_of_1_to_10_kb()
for t in texts:
    brevora.compress(t)
size = sum(len(t.encode()) for t in texts) / 1e6
ours, theirs, ratio = side_by_side(texts)
print(f"{len(texts)} real outputs of 1-10 KB, mean {size * 1e6 / len(texts):.0f} bytes: "
      f"{ours / len(texts) * 1e6:8.1f} us per output; time per call = {ratio:.2f} x zlib -6's")

# Each log read as text (line ends turned into LF) and as bytes (CR LF kept).
for reading in ("as text", "with CR LF kept") if logs else ():
    total_size = 0.0
    slowest, texts = None, []
    for p in sorted(pathlib.Path(logs).glob("*.log")):
        if p.stat().st_size >= 1 << 20:
            continue
        if reading == "as text":
            text = p.read_text(encoding="utf-8", errors="replace")
        else:
            text = p.read_bytes().decode("utf-8", errors="replace")
        brevora.compress(text)
        texts.append(text)
        ours, theirs, ratio = side_by_side([text])
        mb = len(text.encode()) / 1e6
        total_size += mb
        slowest = (p.name, 1 / ratio) if slowest is None or 1 / ratio < slowest[1] else slowest
        print(f"  {p.name:28} {mb:6.2f} MB {reading}: {mb / ours:6.1f} MB/s, zlib -6 {mb / theirs:6.1f} MB/s "
              f"({1 / ratio:.2f} x zlib's speed)")
    if total_size:
        ours, theirs, ratio = side_by_side(texts)
        print(f"logs together {reading}: {total_size / ours:6.1f} MB/s, zlib -6 {total_size / theirs:6.1f} MB/s "
              f"({1 / ratio:.2f} x zlib's speed; slowest {slowest[0]} {slowest[1]:.2f} x)")
'''


def small_inputs(logs):
    root = pathlib.Path(__file__).resolve().parent.parent
    subprocess.run([sys.executable, "-c", SMALL, str(root), logs or ""], check=True)


# The peak one call adds in a fresh interpreter, in bytes, and the input's UTF-8 size; compress
# writes its JSON to a file for the decompress that follows, which gives its peak and the
# restored text's size.
TABLE_PEAK = r"""
import resource, sys
import brevora
""" + GENERATORS + r"""
call, kind, amount, json_path = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
if call == "compress":
    text = distinct_paths(int(amount)) if kind == "paths" else TABLE_INPUTS[kind](int(amount * 1e6))
    before = rss_now()
    out = brevora.compress(text)
    print(peak_rss() - before, len(text.encode()))
    with open(json_path, "w", encoding="utf-8") as f:
        f.write(out)
else:
    with open(json_path, encoding="utf-8") as f:
        record = f.read()
    before = rss_now()
    restored = brevora.decompress(record)
    print(peak_rss() - before, len(restored.encode()))
"""


def cpus_prefix(cpus):
    return ["taskset", "-c", f"0-{cpus - 1}"] if cpus else []


def table_peak(call, kind, amount, json_path, cpus):
    out = subprocess.run(cpus_prefix(cpus) + [sys.executable, "-c", TABLE_PEAK, call, kind, str(amount), json_path],
                         check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]), int(out[1])


def table_memory():
    """Compress peaks above the input on build logs of gcc's quotes against 4 x input + 50 MB, the
    decompress peak against the restored text, on 1, 2 and 4 CPUs; texts dense with secret names
    and values against 4 x input + 50 MB, and the two hostile shapes against 8 x input + 50 MB, on
    1, 4 and 8 CPUs."""
    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        json_path = str(pathlib.Path(scratch) / "record.json")
        for megabytes in (30, 100):
            for cpus in (1, 2, 4):
                added, size = table_peak("compress", "gcc", megabytes, json_path, cpus)
                bound = 4 * size + 50e6
                print(f"compress peak, gcc build log {megabytes:3} MB, {cpus} CPU: {added / 1e6:6.1f} MB above the input "
                      f"= {added / size:4.2f} x (bound {bound / 1e6:4.0f} MB: {'within' if added <= bound else 'OVER'})")
                restored_added, restored = table_peak("decompress", "gcc", megabytes, json_path, cpus)
                print(f"decompress peak, gcc build log {megabytes:3} MB, {cpus} CPU: {restored_added / 1e6:6.1f} MB "
                      f"= {restored_added / restored:4.2f} x the restored text")
        for kind, amount, what in (("pairs", 30, "coloured password pairs with CR line ends"),
                                   ("records", 30, "JSON log records with waiting names"),
                                   ("realmix", 10, "real outputs with name and value pairs")):
            for cpus in (1, 4):
                added, size = table_peak("compress", kind, amount, json_path, cpus)
                bound = 4 * size + 50e6
                print(f"compress peak, {what} {size / 1e6:.0f} MB, {cpus} CPU: {added / 1e6:6.1f} MB above the input "
                      f"= {added / size:4.2f} x (bound {bound / 1e6:4.0f} MB: {'within' if added <= bound else 'OVER'})")
        for kind, amount, what in (("nested", 10.9, "10.9 MB JSON string of nested escapes"),
                                   ("paths", 400000, "400,000 distinct paths")):
            for cpus in (1, 4, 8):
                added, size = table_peak("compress", kind, amount, json_path, cpus)
                bound = 8 * size + 50e6
                print(f"compress peak, {what} ({size / 1e6:.1f} MB), {cpus} CPU: {added / 1e6:6.1f} MB above the "
                      f"input = {added / size:5.2f} x (bound {bound / 1e6:4.0f} MB: {'within' if added <= bound else 'OVER'})")


# The system log whole in this process against the same cut into pieces under 1 MiB, each
# compressed in a process of a pool of as many processes as CPUs (forked before the library
# starts its workers); rounds alternate, and the ratio is taken per round.
TABLE_PIECES = r"""
import multiprocessing, os, resource, statistics, sys, time
""" + GENERATORS + r"""
megabytes, rounds, kind = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
# "system": the system_log generator; else a directory of logs (varied_logs).
text = system_log(megabytes * 1000 * 1000) if kind == "system" else varied_logs(kind, megabytes * 1000 * 1000)
what = "system log" if kind == "system" else "log made of " + kind.rstrip("/").rsplit("/", 1)[-1]
pieces, at = [], 0
while at < len(text):
    end = text.rfind("\n", at, at + (1 << 20) - 1) + 1 if at + (1 << 20) - 1 < len(text) else len(text)
    pieces.append(text[at:end])
    at = end

def compress_piece(i):
    import brevora
    start = time.process_time()
    brevora.compress(pieces[i])
    return time.process_time() - start

def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime

cpus = len(os.sched_getaffinity(0))
with multiprocessing.get_context("fork").Pool(cpus) as pool:
    pool.map(compress_piece, range(cpus))  # patterns built in every process
    import brevora
    brevora.compress(pieces[0])
    ratios, cpu_ratios = [], []
    for _ in range(rounds):
        start, cpu = time.perf_counter(), cpu_seconds()
        brevora.compress(text)
        whole, whole_cpu = time.perf_counter() - start, cpu_seconds() - cpu
        start = time.perf_counter()
        piece_cpu = sum(pool.map(compress_piece, range(len(pieces)), chunksize=1))
        apart = time.perf_counter() - start
        ratios.append(apart / whole)
        cpu_ratios.append(whole_cpu / piece_cpu)
print(f"{megabytes} MB {what} on {cpus} CPU(s), whole / {len(pieces)} pieces: speed {statistics.median(ratios):.3f} x "
      f"(rounds {', '.join(f'{r:.3f}' for r in ratios)}); CPU time {statistics.median(cpu_ratios):.3f} x the pieces' "
      f"(speed in CPU time {1 / statistics.median(cpu_ratios):.3f} x, lowest whole / lowest pieces "
      f"{min(cpu_ratios):.3f})")
"""

# Coloured JSON container records against the same uncoloured, alternating in one process.
TABLE_COLOURED = r"""
import statistics, sys, time
import brevora
""" + GENERATORS + r"""
megabytes, rounds = int(sys.argv[1]), int(sys.argv[2])
coloured = container_records(megabytes * 1000 * 1000, True)
plain = container_records(megabytes * 1000 * 1000, False)
brevora.compress(coloured[:100000]), brevora.compress(plain[:100000])
ratios = []
for _ in range(rounds):
    start = time.perf_counter()
    brevora.compress(coloured)
    slow = time.perf_counter() - start
    start = time.perf_counter()
    brevora.compress(plain)
    fast = time.perf_counter() - start
    ratios.append(fast / slow)
print(f"coloured JSON records {megabytes} MB, speed / uncoloured: {statistics.median(ratios):.2f} "
      f"({len(coloured.encode()) / 1e6 / slow:.0f} against {len(plain.encode()) / 1e6 / fast:.0f} MB/s, last round)")
# Records whose every line is a secret's name in colour codes written as JSON escapes.
named = "".join(f'{{"log":"\\u001b[1mpassword:\\u001b[0m\\n","stream":"stdout",'
                f'"time":"2024-05-01T10:00:{i % 60:02d}.000Z"}}\n' for i in range(megabytes * 1000 * 1000 // 95))
times = []
for _ in range(2):
    start = time.perf_counter()
    brevora.compress(named)
    times.append(time.perf_counter() - start)
best = min(times)
print(f"records of coloured password: lines {len(named.encode()) / 1e6:.1f} MB: {len(named.encode()) / 1e6 / best:.1f} MB/s (best of 2)")
"""


# Real output with names and their values on the next line, names that wait in vain and lone
# "{" (the mix of the privacy tests): CPU time at 1, 2, 4 and 8 MB, and the 8 MB text on 1, 2, 4
# and 8 CPUs.
TABLE_MIXES = r"""
import statistics, sys, time
sys.path.insert(0, sys.argv[2])
import brevora
from support import mixed_output_with_secret_pairs
pairs = [("password:", "  {}"), ("Your API token:", "{}"), ("Authorization: Bearer", "{}"),
         ("- value: {}", "  name: API_TOKEN"), ('{"value": "{}",', '"name": "DB_PASSWORD"}')]
sizes = [int(size) for size in sys.argv[1].split(",")]
for megabytes in sizes:
    text = mixed_output_with_secret_pairs(megabytes * 1000 * 1000, pairs, lambda k: f"Hq3Zt8Kw{k:04}Lm9Px4")
    brevora.compress(text[:100000])
    cpu, wall = [], []
    for _ in range(3):
        start, start_cpu = time.perf_counter(), time.process_time()
        brevora.compress(text)
        wall.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    print(f"  {megabytes} MB: CPU {min(cpu):.2f} s ({min(cpu) / megabytes:.3f} s/MB), wall {min(wall):.2f} s")
"""


def table_mixes():
    tests = str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "python")
    print("mix of real output with secret pairs, waiting names and lone '{', 1 CPU:")
    subprocess.run(cpus_prefix(1) + [sys.executable, "-c", TABLE_MIXES, "1,2,4,8", tests], check=True)
    for cpus in (1, 2, 4, 8):
        print(f"the same at 8 MB on {cpus} CPU(s):")
        subprocess.run(cpus_prefix(cpus) + [sys.executable, "-c", TABLE_MIXES, "8", tests], check=True)


def whole_and_pieces(logs, rounds=3):
    """A 100 MB log compressed whole against the same cut into pieces below 1 MiB, on all CPUs
    (pieces handed to as many processes) and on one: the system_log generator's and, with a
    directory of logs, one made of them."""
    for kind in ["system"] + ([logs] if logs else []):
        for cpus in (0, 1):
            subprocess.run(cpus_prefix(cpus) + [sys.executable, "-c", TABLE_PIECES, "100", str(rounds), kind],
                           check=True)


def table(logs):
    """Every row of the table of speed and memory goals, each as a ratio measured in one process."""
    small_inputs(logs)
    whole_and_pieces(logs)
    subprocess.run([sys.executable, "-c", TABLE_COLOURED, "10", "5"], check=True)
    table_mixes()
    table_memory()


def main():
    args = sys.argv[1:]
    logs = args[args.index("--logs") + 1] if "--logs" in args else None
    if "--small" in args:
        small_inputs(logs)
        return
    if "--memory" in args:
        memory_cases(logs)
        return
    if "--table" in args:
        table(logs)
        return
    if "--table-memory" in args:
        table_memory()
        return
    if "--mixes" in args:
        table_mixes()
        return
    if "--pieces" in args:
        whole_and_pieces(logs, 7)
        return
    for kind, megabytes in (("build", 1), ("build", 10), ("build", 100), ("mixed", 10), ("diff", 1), ("diff", 10)):
        subprocess.run([sys.executable, "-c", CASE, kind, str(megabytes)], check=True)
    for kind in ("repeats", "build"):
        for megabytes in (3, 30):
            subprocess.run([sys.executable, "-c", REPEATS, kind, str(megabytes)], check=True)
    memory_cases(logs)
    small_inputs(logs)


if __name__ == "__main__":
    main()
