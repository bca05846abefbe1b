"""Helpers for the end-to-end tests of the plugins: what compress writes for an input and what
decompress gives back, the fixture files of tests/data (see tests/data/README.md), and whether
work grows linearly with its input.

    result = compress_and_restore(read_fixture("ansible/recap.txt"))
    assert "RECAP:" in result.compressed and "fatal:" in result.restored
    assert_grows_linearly("x\n" * 25000, "x\n" * 100000, brevora.compress)
"""
import copy
import importlib.util
import itertools
import json
import re
import time
from dataclasses import dataclass
from pathlib import Path

import brevora

DATA_DIR = Path(__file__).resolve().parent.parent / "data"
EXAMPLES_DIR = Path(__file__).resolve().parents[2] / "examples"


def load_example_module(name):
    """A module of examples/ (which is no package), loaded by its path: the demo and the tests
    share examples/error_lines.py this way."""
    found = importlib.util.spec_from_file_location(name, EXAMPLES_DIR / f"{name}.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


error_lines = load_example_module("error_lines")


@dataclass(frozen=True)
class RoundTrip:
    compressed: str  # the record's tokens joined: texts and references as written, marker values
    restored: str  # decompress of the record
    record: dict  # the parsed record: tokens, dictionary, metadata


def token_text(record):
    """The tokens of a parsed record joined as they stand (references not expanded)."""
    texts = []
    for token in record["tokens"]:
        ((kind, value),) = token.items()
        texts.append(value["value"] if kind == "Marker" else value)
    return "".join(texts)


def compress_and_restore(text):
    """Compresses `text` and decompresses the result."""
    out = brevora.compress(text)
    record = json.loads(out)
    return RoundTrip(token_text(record), brevora.decompress(out), record)


# The generic cleaner's mark of a clock time that opens a line, with the white space after it.
_CLOCK_TIME = re.compile(r"^(?:\d{4}-\d\d-\d\d[T ])?\d{1,2}:\d\d:\d\d(?:[.,]\d+)?\s*")


def tidied(line):
    """A line in the form that the generic cleaner leaves it, which decompress does not undo (the
    README's "What it does not do"): as a terminal shows it (escapes removed, the last state of a
    line rewritten by carriage returns), tabs as blanks, no blanks at its end, and a clock time
    that opens it written "[T] "."""
    line = line.removesuffix("\r")
    line = error_lines.without_escapes(line[line.rfind("\r") + 1 :]).replace("\t", " ").rstrip()
    return _CLOCK_TIME.sub("[T] ", line, count=1)


def tidied_lines(text):
    """The tidied forms of the lines of `text` that are not blank, in order."""
    return [line for line in map(tidied, text.split("\n")) if line]


def assert_same_text(got, want):
    """Checks that two texts are equal. A failure names the first line that differs instead of the
    diff of two long texts that pytest would work out, at a cost that grows with their square."""
    if got == want:
        return
    got_lines, want_lines = got.split("\n"), want.split("\n")
    at = next((i for i, (a, b) in enumerate(zip(got_lines, want_lines)) if a != b),
              min(len(got_lines), len(want_lines)))
    raise AssertionError(f"line {at + 1} differs: {got_lines[at:at + 1]!r} against {want_lines[at:at + 1]!r}"
                         f" ({len(got)} against {len(want)} characters)")


# A colour code, what "--color=always" adds to a tool's output, or a line erase, with which a
# progress display clears the rest of its line.
COLOUR_CODE = re.compile(r"\x1b\[[0-?]*[ -/]*[mK]")


def without_colours(text):
    """The text without its colour codes and line erases: as the pipeline sizes, cuts and reads a
    coloured text."""
    return COLOUR_CODE.sub("", text)


def read_fixture(relative):
    """The text of tests/data/<relative>, line ends as they are in the file."""
    return (DATA_DIR / relative).read_bytes().decode("utf-8")


def fixture_files(area):
    """The fixture files of tests/data/<area>/ (not its README or make_fixtures script), by name."""
    return sorted(
        path
        for path in (DATA_DIR / area).iterdir()
        if path.is_file() and path.name != "README.md" and not path.name.startswith("make_fixtures.")
    )


def fixture_lines(area):
    """(path, lines) for each fixture of tests/data/<area>/ that is UTF-8 text and holds a line: its
    lines without line ends (a CR LF read as LF), no empty one after the last line feed."""
    found = []
    for path in fixture_files(area):
        try:
            text = path.read_bytes().decode("utf-8")
        except UnicodeDecodeError:
            continue
        lines = text.replace("\r\n", "\n").split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        if lines:
            found.append((path, lines))
    return found


def real_lines(rng, size):
    """About `size` bytes of lines of real tool output (build, test, system, CI, Java and container
    fixtures, without terminal escapes), drawn at random with `rng`."""
    real = [line for area in ("gcc_log", "pytest", "syslog", "ci_log", "java_stack", "kubernetes_docker")
            for path in fixture_files(area) for line in read_fixture(f"{area}/{path.name}").splitlines()
            if "\x1b" not in line]
    lines, length = [], 0
    while length < size:
        lines.append(rng.choice(real))
        length += len(lines[-1]) + 1
    return lines


def mixed_output_with_secret_pairs(size, pairs, value_of, seed=53):
    """About `size` bytes of lines of real tool output (the fixtures of a few areas, in random
    order) and, every 50 lines or so, one of: a name with its value on the next line (`pairs`: a
    list of a name line and a value line, "{}" standing for `value_of(k)`), a name that waits with
    no value after it, or a lone "{" that no "}" closes."""
    import random
    rng = random.Random(seed)
    lines = real_lines(rng, size)
    waiting = ["password:", "Your API token:", "client_secret =", "Authorization: Bearer"]
    for k, at in enumerate(sorted(rng.sample(range(len(lines)), len(lines) // 50), reverse=True)):
        if k % 7 < 5:
            lines[at:at] = [line.replace("{}", value_of(k)) for line in pairs[k % len(pairs)]]
        else:
            lines[at:at] = [waiting[k % len(waiting)] if k % 7 == 5 else "{"]
    return "\n".join(lines) + "\n"


# The work at 4 n takes less than this many times as long as at n: a linear cost grows 4 times, a
# quadratic one 16 times.
_MOST_GROWTH = 8
_FLOOR_SECONDS = 0.005
_ROUNDS = 3
_MOST_REPEATS = 4096


def _fresh_copy(value):
    """A copy of `value` that is a new object, a text included."""
    if isinstance(value, str):
        return value.encode("utf-8", "surrogatepass").decode("utf-8", "surrogatepass")
    return copy.deepcopy(value)


def _best_cpu_seconds(reference, call):
    """The best of three CPU times of `reference()` and of `call()`, timed in turn, on the process
    time (all its threads together: other processes of a busy machine do not add to it). When
    `reference()` takes less than a few milliseconds, both run several times over in each timing;
    its first run also builds what is built once."""
    def timed(work, repeats):
        start = time.process_time()
        for _ in range(repeats):
            work()
        return time.process_time() - start

    reference()
    repeats = 1
    best_reference = timed(reference, repeats)
    while best_reference < _FLOOR_SECONDS and repeats < _MOST_REPEATS:
        repeats *= 2
        best_reference = timed(reference, repeats)
    best_call = float("inf")
    for round_ in range(_ROUNDS):
        if round_ > 0:
            best_reference = min(best_reference, timed(reference, repeats))
        best_call = min(best_call, timed(call, repeats))
    return best_reference, best_call


def assert_takes_less_than_eight_times(call, reference, allowed=lambda: _MOST_GROWTH):
    """Checks that `call()` takes less than _MOST_GROWTH times as long as `reference()` (or than
    `allowed()`, asked only then), on the best of three CPU times of each. A comparison that fails
    is made once more, all timings anew, before it counts: a busy machine may slow any single run, a
    cost out of proportion slows every one."""
    failures = []
    for _ in range(2):
        shorter, longer = _best_cpu_seconds(reference, call)
        if longer < _MOST_GROWTH * shorter:
            return
        most = allowed()
        if longer < most * shorter:
            return
        failures.append(f"{longer / shorter:.1f} times as long ({shorter:.4f} s against {longer:.4f} s of CPU;"
                        f" allowed {most:.1f} times)")
    raise AssertionError("; then ".join(failures))


# The most that the machine's own cost of copying the input may widen _MOST_GROWTH by: still below
# the 16 times of a quadratic cost.
_MOST_WIDENING = 1.5


def _allowed_growth(at_n, at_4n):
    """_MOST_GROWTH, widened as much as copying a text or bytes input grows more than 4 times from n
    to 4 n on this machine (caches and memory that a busy machine shares make it so at some sizes),
    by at most _MOST_WIDENING."""
    if not isinstance(at_n, (str, bytes)):
        return _MOST_GROWTH
    shorter, longer = _best_cpu_seconds(lambda: _fresh_copy(at_n), lambda: _fresh_copy(at_4n))
    if shorter <= 0:
        return _MOST_GROWTH
    return _MOST_GROWTH * min(max(longer / shorter / 4, 1.0), _MOST_WIDENING)


def assert_grows_linearly(at_n, at_4n, work):
    """Checks that `work(at_4n)` takes less than _MOST_GROWTH times as long as `work(at_n)`, for inputs
    of size n and 4 n, by assert_takes_less_than_eight_times; where copying a text input grows more
    than 4 times, up to 12 times as long. Runs repeated at n go round four copies
    of the input, which take the room of the input at 4 n."""
    copies = [at_n] + [_fresh_copy(at_n) for _ in range(3)]
    turn = itertools.count()
    assert_takes_less_than_eight_times(lambda: work(at_4n), lambda: work(copies[next(turn) % 4]),
                                       lambda: _allowed_growth(at_n, at_4n))
