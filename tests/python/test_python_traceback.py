"""Python tracebacks end to end: the "$PY|" records of each fixture of tests/data/python_traceback,
the exception lines decompress writes back, the folded fixtures, a traceback that comes back byte
for byte, and a document whose record-like lines keep every byte."""
import json

import pytest

import brevora
from support import compress_and_restore, fixture_files, read_fixture

FIXTURES = [path.name for path in fixture_files("python_traceback")]


def is_exception_line(line):
    name = line.split(":", 1)[0].strip()
    return ":" in line and name.endswith(("Error", "Exception", "Warning")) or line == "KeyboardInterrupt"


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_becomes_records_that_restore(name):
    text = read_fixture(f"python_traceback/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert "$PY|TB\n$PY|FL|" in result.compressed
    assert len(result.compressed) < len(text)
    for line in text.splitlines():
        if is_exception_line(line):  # every exception line with its message
            assert line in result.restored, line
    assert "$PY|" not in result.restored and "$P" not in result.restored


@pytest.mark.parametrize(
    "name, folded",
    [
        ("recursion.log", "[STACK] 18 frames (first 15 shown, 3 omitted)"),
        # The source lines of the frames left out stay, after the record.
        ("recursion.log", "[STACK] 18 frames (first 15 shown, 3 omitted)\n    return odd(n, d - 1)"),
        ("repeated.log", "[DUPLICATE] Similar ValueError #2: ValueError: invalid literal for int() with base 10: 'y'"),
        ("repeated.log", "[SUMMARY] 3 exceptions: 2 ValueError, 1 KeyError"),
        ("chained_context.log", "[SUMMARY] 2 exceptions: 1 KeyError, 1 RuntimeError"),
    ],
)
def test_folded_fixtures_say_what_they_left_out(name, folded):
    result = compress_and_restore(read_fixture(f"python_traceback/{name}"))
    assert f"\n{folded}\n" in result.restored


@pytest.mark.parametrize("name", ["value_error.log", "interrupt.log"])
def test_unfolded_fixtures_come_back_byte_for_byte(name):
    text = read_fixture(f"python_traceback/{name}")
    assert compress_and_restore(text).restored == text


def test_the_four_line_traceback_comes_back_byte_for_byte():
    text = (
        "Traceback (most recent call last):\n"
        '  File "/home/dev/projects/shop/main.py", line 12, in run\n'
        "    x = int(s)\n"
        "ValueError: invalid literal for int() with base 10: 'a'\n"
    )
    result = compress_and_restore(text)
    assert result.compressed.startswith("$PY|TB\n$PY|FL|12|run|")
    assert "$PY|EX|ValueError|invalid literal for int() with base 10: 'a'\n" in result.compressed
    assert result.restored == text


def test_a_mixed_document_keeps_every_byte_of_its_other_lines():
    # Records of three plugins beside lines that only mention a record, CRLF line ends and no
    # final line feed.
    text = (
        "see $PY|TB in the notes\r\n$PY|TB\r\n$PY|FL|3|run|$P1/main.py\r\n  $PY|TB\r\n$PY|TB extra\r\n"
        "$ND|FL|4|f|$P1/a.js|1|2\r\nprefix $ND|EX|TypeError|x\r\n$JST|$PK1|Checkout.main|(Checkout.java:24)\r\n"
        "$PY|EX|KeyError|'k'"
    )
    dictionary = {"paths": {"$P1": "/srv/shop"}, "packages": {"$PK1": "com.example.shop"}, "macros": {}, "files": {},
                  "directories": {}, "flags": {}, "custom": {}, "aliases": {}}
    metadata = {"original_size": 0, "compressed_size": 0, "original_tokens": 0, "compressed_tokens": 0,
                "token_savings": 0, "compression_ratio": 1.0, "token_ratio": 1.0, "slice_count": 0,
                "processing_time_ms": 0, "order_info": None, "base_timestamp": None}
    doc = json.dumps({"tokens": [{"Text": text}], "dictionary": dictionary, "metadata": metadata})
    assert brevora.decompress(doc) == (
        "see $PY|TB in the notes\r\nTraceback (most recent call last):\r\n"
        '  File "/srv/shop/main.py", line 3, in run\r\n  $PY|TB\r\n$PY|TB extra\r\n'
        "    at f (/srv/shop/a.js:1:2)\r\nprefix $ND|EX|TypeError|x\r\n\tat com.example.shop.Checkout.main(Checkout.java:24)\r\n"
        "KeyError: 'k'"
    )


@pytest.mark.parametrize("final_line_feed", [True, False])
def test_text_that_mentions_records_round_trips(final_line_feed):
    text = "\r\n".join(["notes about $PY|TB and $PY|FL|1|f", "a line", "  indented $JST|x|y|z", "last"])
    text += "\r\n" if final_line_feed else ""
    assert compress_and_restore(text).restored == text.replace("\r\n", "\n")


@pytest.mark.parametrize("prefix", ["web-1  | ", "[worker] ", "    "], ids=["compose", "bracketed", "indented"])
@pytest.mark.parametrize("name", FIXTURES)
def test_a_traceback_behind_a_prefix_keeps_it_on_every_line(name, prefix):
    # As docker compose, a process supervisor or an indented report prints a traceback: every
    # line that comes back is a line of the input as written, or a folding step's own line.
    text = "".join(f"{prefix}{line}\n" for line in read_fixture(f"python_traceback/{name}").splitlines())
    restored = compress_and_restore(text).restored
    written = set(text.splitlines())
    assert [line for line in restored.splitlines()
            if line not in written and not line.startswith(("[DUPLICATE] ", "[STACK] ", "[CHAINED] ", "[SUMMARY] "))] == []
    if name in ("value_error.log", "interrupt.log"):  # nothing to fold
        assert restored == text
