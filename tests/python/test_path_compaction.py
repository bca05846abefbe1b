"""Path compaction end to end: recurring directories of a build log become "$P" references
listed in dictionary.paths, decompress gives the log back exactly, and URLs stay as written."""
import json

import brevora
from support import token_text

DIRECTORIES = [
    "/home/builder/work/project/src/network/transport",
    "/home/builder/work/project/src/storage/engine",
    "/home/builder/work/project/tests/integration/cases",
]


def build_log():
    return "".join(
        f"[{i}/200] compiling {DIRECTORIES[i % 3]}/unit_{i}.cc\n" for i in range(200)
    )


def test_recurring_directories_become_path_references_and_come_back():
    log = build_log()
    out = brevora.compress(log)
    record = json.loads(out)
    assert "$P" in token_text(record)
    assert record["dictionary"]["paths"]
    for directory in DIRECTORIES:
        assert token_text(record).count(directory) < 10
    assert record["metadata"]["compressed_size"] < record["metadata"]["original_size"]
    assert brevora.decompress(out) == log


def test_url_stays():
    log = build_log() + "docs: https://example.com/project/docs/build/index.html\n"
    out = brevora.compress(log)
    assert "https://example.com/project/docs/build/index.html" in token_text(json.loads(out))
    assert brevora.decompress(out) == log


def test_short_crlf_input_comes_back_with_its_paths_and_lf_line_ends():
    # A short input is one slice whose lines reach the path pass as they read, without the CR.
    text = "".join(f"built {DIRECTORIES[i % 3]}/unit_{i}.o\r\n" for i in range(6))
    out = brevora.compress(text)
    assert "$P" in token_text(json.loads(out))
    assert brevora.decompress(out) == text.replace("\r\n", "\n")
