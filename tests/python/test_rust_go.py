"""cargo, rustc and go output end to end: the records of each fixture of tests/data/rust_go, the
errors, locations and frames they keep, and location lines in hand-made documents."""
import json
import re
from collections import Counter

import pytest

import brevora
from support import compress_and_restore, fixture_files, read_fixture, without_colours

FIXTURES = [path.name for path in fixture_files("rust_go")]
RECORD = re.compile(r"^(?:\[CARGO\] |\[TEST\] |\[GO TEST\] |\[ERROR_STATS\] |goroutine \d+ \[|\t\S+:\d+)", re.M)
LOCATION = re.compile(r"^\s*--> (?P<file>[^:]+):(?P<line>\d+):(?P<col>\d+)$")
FRAME = re.compile(r"^\s+(?P<file>[^:\s]+):(?P<line>\d+)(?: \+0x[0-9a-f]+)?$")


# A warning denied into an error carries no error code and no block to fold: only its gutter
# lines go. A panic with its backtrace carries none of the markers the plugin scores: it is read
# as the transcript of one command and kept whole, every line in place. Errors whose labels stay
# come out shorter through the path plugin, which keeps the labels too; so do clippy's warnings.
WITHOUT_RECORDS = {"rustc_error.log", "rust_panic_backtrace.log", "rustc_labels.log", "clippy_help.log"}
KEPT_WHOLE = {"rust_panic_backtrace.log"}


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_shrinks_to_records(name):
    text = read_fixture(f"rust_go/{name}")
    assert len(without_colours(text)) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert bool(RECORD.search(result.compressed)) != (name in WITHOUT_RECORDS), result.compressed
    if name in KEPT_WHOLE:
        assert result.compressed == text
    else:
        assert len(result.compressed) < len(text)


@pytest.mark.parametrize("name", FIXTURES)
def test_errors_locations_and_frames_come_back(name):
    text = read_fixture(f"rust_go/{name}")
    result = compress_and_restore(text)
    for line in without_colours(text).splitlines():
        if line.startswith(("error", "panic:", "FAIL")) or " ... FAILED" in line:
            assert line in result.restored, line
        elif location := LOCATION.match(line):
            assert f"--> {location['file']}:{location['line']}:{location['col']}" in result.restored, line
        elif frame := FRAME.match(line):
            assert f"\t{frame['file']}:{frame['line']}" in result.restored, line
    assert "$P" not in result.restored


def test_error_statistics_follow_the_messages():
    result = compress_and_restore(read_fixture("rust_go/cargo_build_errors.log"))
    assert result.compressed.rstrip().endswith(
        "[ERROR_STATS] error[E0308] occurred 2 times; For more information about this error, try `rustc --explain "
        "E0308`.; error: could not compile `app` due to 2 previous errors"
    )
    assert result.compressed.count("error[E0308]: mismatched types") == 2


def builds(*names, copies=1):
    """The cargo builds of the fixtures `names`, one after another as a terminal shows them."""
    return "".join(read_fixture(f"rust_go/{name}") for name in names) * copies


ERROR_CODE = re.compile(r"error\[(E\d+)\]")
STATS_ENTRY = re.compile(r"error\[(E\d+)\] occurred (\d+) times")


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize(
    "text",
    [
        pytest.param(builds("cargo_build_errors.log"), id="below-2048"),
        pytest.param(builds("cargo_build_errors.log", "rustc_labels.log"), id="above-2048"),
        pytest.param(builds("rustc_labels.log", "cargo_build_errors.log"), id="above-2048-other-order"),
        pytest.param(builds("rustc_labels.log", "cargo_build_errors.log", copies=450), id="above-1MiB"),
    ],
)
def test_error_statistics_name_each_code_once_with_the_count_of_the_input(text, line_end):
    restored = compress_and_restore(text.replace("\n", line_end)).restored
    entries = [entry for line in restored.splitlines() if line.startswith("[ERROR_STATS] ")
               for entry in STATS_ENTRY.findall(line)]
    expected = Counter(found.group(1) for line in text.splitlines() if (found := ERROR_CODE.search(line)))
    # Each code at most once, with the count of the whole input; a slice whose compaction saves
    # less than the record keeps its lines as they are, without it.
    assert len(entries) == len({code for code, _ in entries}) > 0
    assert {code: int(count) for code, count in entries} == {code: expected[code] for code, _ in entries}


def test_a_mixed_document_keeps_every_other_byte():
    text = "goroutine 7  [chan receive]:\r\n\t$P1/panic.go:914 +0x1f3\r\n    name.go:12\r\n  localhost:8080"
    dictionary = {"paths": {"$P1": "/usr/local/go/src/runtime"}, "packages": {}, "macros": {}, "files": {},
                  "directories": {}, "flags": {}, "custom": {}, "aliases": {}}
    metadata = {"original_size": 0, "compressed_size": 0, "original_tokens": 0, "compressed_tokens": 0,
                "token_savings": 0, "compression_ratio": 1.0, "token_ratio": 1.0, "slice_count": 0,
                "processing_time_ms": 0, "order_info": None, "base_timestamp": None}
    doc = json.dumps({"tokens": [{"Text": text}], "dictionary": dictionary, "metadata": metadata})
    assert brevora.decompress(doc) == text.replace("$P1", "/usr/local/go/src/runtime")
