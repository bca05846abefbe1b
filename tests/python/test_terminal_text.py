"""What a record holds is what a terminal shows, wherever its text comes from (a plugin's output, a
repeated line's dictionary entry, the path pass, the chunks of a long input): no escape sequence
and no carriage return in its tokens, its dictionary or the restored text, and a coloured text
gives the records of the same text without its colours and line erases. Every fixture's lines,
coloured and among lines that carriage returns rewrite, repeated 2 to 100 times: under 2048 bytes
(dispatched whole), above 2048 only with its codes (sized without them, dispatched whole), above
(cut into slices) and above 1 MiB on one and on four workers (cut into chunks)."""
import json
import os
import re
import subprocess
import sys

import pytest

import brevora
from support import (DATA_DIR, assert_grows_linearly, compress_and_restore, fixture_lines, read_fixture,
                     without_colours)

TOOL_WORDS = re.compile(r"\b(error|warning|failed|FAILED|passed|PASSED|ok|fatal|Compiling|ERROR|WARN|INFO)\b")
# Lines that carriage returns rewrite, some with the erase codes of progress displays.
REWRITES = [
    "Downloading 10%\rDownloading 55%\rDownloading 100%",
    "\x1b[2K\r\x1b[36m-\x1b[0m resolving packages\r\x1b[2K\x1b[32m+\x1b[0m resolved packages",
    "Rebasing (3/3)\r\x1b[KSuccessfully rebased and updated refs/heads/feature/discounts.",
]
ERROR_WORDS = re.compile(r"error|fail|fatal|panic|exception|traceback", re.IGNORECASE)


def coloured(line, k):
    """The line as a tool colours it: its tool words in bold colours, else every third line dimmed."""
    bright = TOOL_WORDS.sub(lambda m: f"\x1b[1;3{1 + k % 6}m{m.group(1)}\x1b[0m", line)
    if bright != line or not line:
        return bright
    return f"\x1b[2m{line}\x1b[0m" if k % 3 == 0 else line


def terminal_text(lines, copies):
    """The lines coloured, a rewritten line after every fourth, all of it `copies` times."""
    out = []
    for copy in range(copies):
        for i, line in enumerate(lines):
            out.append(coloured(line, copy + i))
            if i % 4 == 3:
                out.append(REWRITES[(copy + i) % len(REWRITES)])
    return "\n".join(out) + "\n"


# (name, lines) of every fixture that is UTF-8 text, in every folder of tests/data.
FIXTURES = [(f"{area}/{path.name}", lines)
            for area in sorted(str(folder.relative_to(DATA_DIR)) for folder in DATA_DIR.rglob("*") if folder.is_dir())
            for path, lines in fixture_lines(area)]
AREAS = sorted({name.rsplit("/", 1)[0] for name, _ in FIXTURES})


def size(text):
    return len(text.encode())


def passage(lines, copies, below=None, at_least=0):
    """The first lines (up to 30, the first one cut short if need be) whose terminal text,
    `copies` times, stays below `below` bytes, copies raised until it holds `at_least` bytes
    without its colours."""
    lines = lines[:30]
    while below and size(terminal_text(lines, copies)) >= below:
        lines = lines[:-1] if len(lines) > 1 else [lines[0][: len(lines[0]) // 2]]
    while size(without_colours(terminal_text(lines, copies))) < at_least:
        copies += 1
    return terminal_text(lines, copies)


def erased_to(text, at_least):
    """The text with as many line erases at each line end as bring it to `at_least` bytes, as a
    progress display clears the rest of the lines it writes."""
    per_line = -(-(at_least - size(text)) // (3 * text.count("\n")))
    return text.replace("\n", "\x1b[K" * per_line + "\n")


def what_shows(text):
    """Where the record of `text` holds an escape or a carriage return, and its restored text."""
    result = compress_and_restore(text)
    dictionary = result.record["dictionary"]
    entries = [value for key, values in dictionary.items() if key != "custom" for value in values.values()]
    entries += [value for values in dictionary.get("custom", {}).values() for value in values.values()]
    places = {"tokens": result.compressed, "dictionary": "".join(entries), "restored": result.restored}
    kept = [f"{where} {byte!r}" for where, content in places.items() for byte in ("\x1b", "\r") if byte in content]
    return kept, result.restored


def error_lines(restored):
    return [line for line in restored.split("\n") if ERROR_WORDS.search(line)]


def assert_shows_as_a_terminal(name, text):
    kept, restored = what_shows(text)
    assert not kept, (name, kept)
    # The same records as the text without its codes: the same lines, sizes and slices.
    assert restored == what_shows(without_colours(text))[1], name


# Each text, bytes-decoded: its lines rewritten by carriage returns keep their "\r".
BODIES = {
    "whole, 2 copies": lambda lines: passage(lines, 2, below=2048),
    "whole without its codes, 2 copies": lambda lines: erased_to(passage(lines, 2, below=2048), 2048),
    "sliced, 2 copies or more": lambda lines: passage(lines, 2, at_least=2048),
    "sliced, 100 copies": lambda lines: passage(lines[:12], 100, at_least=2048),
}


@pytest.mark.parametrize("body", BODIES)
@pytest.mark.parametrize("area", AREAS)
def test_every_fixture_coloured_and_rewritten_shows_as_a_terminal(area, body):
    for name, lines in FIXTURES:
        if name.rsplit("/", 1)[0] != area:
            continue
        text = BODIES[body](lines)
        assert (size(without_colours(text)) < 2048) == body.startswith("whole"), name
        assert (size(text) < 2048) == (body == "whole, 2 copies"), name
        assert_shows_as_a_terminal(name, text)


_CPUS_CHILD = """
import json, os, sys
os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:int(sys.argv[1])]))
sys.path.insert(0, sys.argv[2])
from support import without_colours
from test_terminal_text import error_lines, what_shows
text = sys.stdin.read()
kept, restored = what_shows(text)
print(json.dumps({"kept": kept, "same": restored == what_shows(without_colours(text))[1],
                  "errors": len(error_lines(restored))}))
"""


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity")
@pytest.mark.parametrize("line_ends", ["\n", "\x1b[K\n"], ids=["plain line ends", "erased line ends"])
@pytest.mark.parametrize("cpus", [1, 4])
def test_a_long_coloured_text_shows_as_a_terminal_on_one_and_four_workers(cpus, line_ends):
    if cpus > len(os.sched_getaffinity(0)):
        pytest.skip(f"fewer than {cpus} CPUs")
    # Every fixture's first lines, again and again: its repeated lines become dictionary entries
    # in every chunk. A line erase at each line end makes it longer, not what it shows.
    once = "".join(terminal_text(lines[:40], 1) for _, lines in FIXTURES).replace("\n", line_ends)
    text = once * ((1 << 20) // len(once.encode()) + 2)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    here = os.path.dirname(os.path.abspath(__file__))
    proc = subprocess.run([sys.executable, "-c", _CPUS_CHILD, str(cpus), here], input=text, capture_output=True,
                          text=True, env=env, timeout=600)
    assert proc.returncode == 0, proc.stderr
    answer = json.loads(proc.stdout)
    assert answer["kept"] == [] and answer["same"] and answer["errors"] > 0, answer


# Real coloured and rewritten output, and how many times it is fed in one text.
REAL_OUTPUT = {
    "cargo build --color=always": ("rust_go/cargo_build_errors_color.log", 1),
    "pytest -q --color=yes": ("pytest/pytest_color_quiet.log", 1),
    "a coloured terraform plan": ("terraform/plan_coloured.txt", 1),
    "a git rebase, three times": ("vcs/git/rebase.txt", 3),
    "three coloured cargo builds": ("rust_go/cargo_build_errors_color.log", 3),
}


@pytest.mark.parametrize("case", REAL_OUTPUT)
def test_real_coloured_and_rewritten_output_shows_as_a_terminal(case):
    fixture, copies = REAL_OUTPUT[case]
    text = read_fixture(fixture) * copies
    assert "\x1b" in text
    assert_shows_as_a_terminal(case, text)


def test_a_coloured_cargo_build_gets_the_error_stats_of_the_uncoloured_build():
    # Above 2048 bytes with its colours and below without them: it is compressed as the
    # uncoloured build, whole, and its summary counts both errors.
    text = read_fixture("rust_go/cargo_build_errors_color.log")
    plain = without_colours(text)
    assert len(text.encode()) >= 2048 > len(plain.encode())
    stats = [line for line in compress_and_restore(text).restored.split("\n") if line.startswith("[ERROR_STATS]")]
    assert stats == [line for line in compress_and_restore(plain).restored.split("\n")
                     if line.startswith("[ERROR_STATS]")]
    assert stats and "error[E0308] occurred 2 times" in stats[0]


@pytest.mark.parametrize("text, line, copies", [
    ("".join(f"line {i} of the build\n\x1b[33mwarning\x1b[0m: unused variable\n" for i in range(60)),
     "warning: unused variable", 60),
    ("Downloading 10%\rDownloading 100%\n" * 80, "Downloading 100%", 80),
], ids=["coloured", "rewritten"])
def test_a_repeated_line_is_a_dictionary_entry_as_a_terminal_shows_it(text, line, copies):
    result = compress_and_restore(text)
    assert result.restored.split("\n").count(line) == copies
    assert "\x1b" not in result.restored and "\r" not in result.restored
    macros = result.record["dictionary"]["macros"]
    assert list(macros.values()) == [line + "\n"]


# Lines that carriage returns rewrite where the path pass takes the text: alone, after a build's
# progress lines, below and above 2048 bytes.
CMAKE_PROGRESS = "".join(f"[ {i * 10:3}%] Building C object CMakeFiles/app.dir/src/module_{i}.c.o\n" for i in range(10))


@pytest.mark.parametrize("before, line, shown", [
    ("", "Rebasing (3/3)\r\x1b[KSuccessfully rebased and updated refs/heads/feature/discounts.",
     "Successfully rebased and updated refs/heads/feature/discounts."),
    (CMAKE_PROGRESS, "Downloading 10%\rDownloading 100%", "Downloading 100%"),
    (CMAKE_PROGRESS * 12, "Downloading 10%\rDownloading 100%", "Downloading 100%"),
    ("", "Copying src/old/place/a.txt\rCopied src/components/widgets/Button.tsx",
     "Copied src/components/widgets/Button.tsx"),
], ids=["rebase", "after progress lines", "after progress lines, sliced", "a path in each state"])
def test_a_rewritten_line_keeps_its_last_state_where_paths_are_compacted(before, line, shown):
    result = compress_and_restore(before + line + "\n")
    assert result.restored == before + shown + "\n"
    paths = "".join(result.record["dictionary"]["paths"].values())
    assert "old/place" not in paths


# Colour codes on one long line and on many lines, among them words of the redaction rules that a
# coloured line is judged by before its colours go, and rewritten lines: linear time.
@pytest.mark.parametrize("unit", [
    "\x1b[1;31merror\x1b[0m: step {} failed ",
    "\x1b[32mok\x1b[0m step {} of the build\n",
    "api_key\x1b[0m=value{} ",
    "\x1b[2mtoken {} of the key\x1b[0m\n",
    "Downloading {}%\r",
    "\x1b[2K\r\x1b[32mstep\x1b[0m {}\x1b[K ",
    "section_start:{0}:step_{0}\n\x1b[0K\x1b[36mStep {0}\x1b[0m\n",
], ids=["one line of colours", "coloured lines", "one line of rule words", "lines of rule words",
        "one line of rewrites", "one line of erases", "parted section headers"])
def test_coloured_and_rewritten_text_compresses_in_linear_time(unit):
    def text(n):
        return "".join(unit.format(i) for i in range(n)) + "\n"

    assert_grows_linearly(text(20000), text(80000), brevora.compress)
