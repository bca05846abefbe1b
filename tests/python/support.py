"""Helpers for the end-to-end tests of the plugins: what compress writes for an input and what
decompress gives back, and the fixture files of tests/data (see tests/data/README.md).

    result = compress_and_restore(read_fixture("ansible/recap.txt"))
    assert "RECAP:" in result.compressed and "fatal:" in result.restored
"""
import importlib.util
import json
import re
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
