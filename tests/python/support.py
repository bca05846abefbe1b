"""Helpers for the end-to-end tests of the plugins: what compress writes for an input and what
decompress gives back, and the fixture files of tests/data (see tests/data/README.md).

    result = compress_and_restore(read_fixture("ansible/recap.txt"))
    assert "RECAP:" in result.compressed and "fatal:" in result.restored
"""
import importlib.util
import json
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
