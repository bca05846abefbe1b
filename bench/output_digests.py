"""Digests of what compress returns for every file under tests/data and examples/, so that a change
meant to keep the output can be checked byte for byte: run it before and after and compare.
Each file is compressed as its bytes say (line ends kept) and, where that differs, as
open().read() gives it; the processing time in the metadata is left out, as it never repeats.
Run with the module on PYTHONPATH, on one CPU so that no cut depends on the workers:
    taskset -c 0 python3 bench/output_digests.py > before.txt   (then after.txt; diff the two)
    taskset -c 0 python3 bench/output_digests.py --check before.txt"""
import hashlib
import io
import pathlib
import re
import sys

import brevora

ROOT = pathlib.Path(__file__).resolve().parent.parent
TIMING = re.compile(r'"processing_time_ms":\d+')


def digest(text):
    out = TIMING.sub('"processing_time_ms":0', brevora.compress(text))
    return hashlib.sha256(out.encode("utf-8", "surrogatepass")).hexdigest()[:24]


def forms_of(path):
    """The file's text as its bytes say, and as Python's text mode reads it when that differs."""
    exact = path.read_bytes().decode("utf-8", errors="replace")
    yield "bytes", exact
    universal = io.TextIOWrapper(io.BytesIO(path.read_bytes()), encoding="utf-8", errors="replace").read()
    if universal != exact:
        yield "text", universal


def digests():
    files = sorted(p for d in ("tests/data", "examples") for p in (ROOT / d).rglob("*") if p.is_file())
    for path in files:
        for form, text in forms_of(path):
            yield f"{path.relative_to(ROOT)} {form}", digest(text)


def main():
    args = sys.argv[1:]
    if "--check" not in args:
        for name, value in digests():
            print(f"{value} {name}")
        return
    expected = {}
    for line in pathlib.Path(args[args.index("--check") + 1]).read_text().splitlines():
        value, name = line.split(" ", 1)
        expected[name] = value
    changed = [name for name, value in digests() if expected.get(name) != value]
    for name in changed:
        print(f"changed: {name}")
    print(f"{len(expected)} digests compared, {len(changed)} changed")
    sys.exit(1 if changed else 0)


if __name__ == "__main__":
    main()
