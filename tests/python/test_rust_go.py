"""cargo, rustc and go output end to end: the records of each fixture of tests/data/rust_go, the
errors, locations and frames they keep, and location lines in hand-made documents."""
import json
import re
from collections import Counter

import pytest

import brevora
from pasted_tool_lines import losses, lost_lines, windows
from support import compress_and_restore, fixture_files, read_fixture, without_colours

FIXTURES = [path.name for path in fixture_files("rust_go")]
RECORD = re.compile(r"^(?:\[CARGO\] |\[TEST\] |\[GO TEST\] |\[ERROR_STATS\] |goroutine \d+ \[|\t\S+:\d+)", re.M)
LOCATION = re.compile(r"^\s*--> (?P<file>[^:]+):(?P<line>\d+):(?P<col>\d+)$")
FRAME = re.compile(r"^\s+(?P<file>[^:\s]+):(?P<line>\d+)(?: \+0x[0-9a-f]+)?$")


# A warning denied into an error carries no error code and no block to fold: only its gutter
# lines go. A panic with its backtrace carries none of the markers the plugin scores: it is read
# as the transcript of one command and kept whole, every line in place. clippy's warnings come out
# shorter by their gutter lines and paths alone, their labels kept. (Errors whose labels stay may
# come out longer by their error statistics alone.)
WITHOUT_RECORDS = {"rustc_error.log", "rust_panic_backtrace.log", "clippy_help.log"}
KEPT_WHOLE = {"rust_panic_backtrace.log"}
STATS_LINE = re.compile(r"^\[ERROR_STATS\] .*\n", re.M)


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_shrinks_to_records(name):
    text = read_fixture(f"rust_go/{name}")
    assert len(without_colours(text)) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert bool(RECORD.search(result.compressed)) != (name in WITHOUT_RECORDS), result.compressed
    if name in KEPT_WHOLE:
        assert result.compressed == text
    else:
        assert len(STATS_LINE.sub("", result.compressed)) < len(text)


@pytest.mark.parametrize("name", FIXTURES)
def test_errors_locations_and_frames_come_back(name):
    text = read_fixture(f"rust_go/{name}")
    result = compress_and_restore(text)
    for line in without_colours(text).splitlines():
        if line.startswith(("error", "panic:", "FAIL", "--- FAIL: ")) or " ... FAILED" in line:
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
# Builds with and without colours, one after another.
MIXED_BUILDS = ("rustc_labels_colour.log", "rustc_labels.log", "cargo_build_errors_color.log", "cargo_build_errors.log")
# Where a build's progress bar stands before the line of an error code, which clears it.
PROGRESS = re.compile(r"^((?:\x1b\[[0-9;]*m)*)(error\[E)", re.M)
STATS_ENTRY = re.compile(r"error\[(E\d+)\] occurred (\d+) times")


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize(
    "text",
    [
        pytest.param(builds("cargo_build_errors.log"), id="below-2048"),
        pytest.param(builds("cargo_build_errors.log", "rustc_labels.log"), id="above-2048"),
        pytest.param(builds("rustc_labels.log", "cargo_build_errors.log"), id="above-2048-other-order"),
        pytest.param(builds("rustc_labels.log", "cargo_build_errors.log", copies=450), id="above-1MiB"),
        pytest.param(builds(*MIXED_BUILDS), id="coloured-and-plain"),
        pytest.param(builds(*MIXED_BUILDS, copies=150), id="coloured-and-plain-above-1MiB"),
        pytest.param(PROGRESS.sub("\\1    Building [=====>  ] 3/4: app\r\x1b[K\\2", builds(*MIXED_BUILDS)),
                     id="cleared-progress-bar"),
    ],
)
def test_error_statistics_name_each_code_once_with_the_count_of_the_input(text, line_end):
    restored = compress_and_restore(text.replace("\n", line_end)).restored
    entries = [entry for line in restored.splitlines() if line.startswith("[ERROR_STATS] ")
               for entry in STATS_ENTRY.findall(line)]
    expected = Counter(found.group(1) for line in text.splitlines() if (found := ERROR_CODE.search(line)))
    # Each code once, with the count of the whole input, also where its slice's compaction saves
    # less than the record.
    assert len(entries) == len({code for code, _ in entries})
    assert {code: int(count) for code, count in entries} == expected


@pytest.mark.parametrize("copies", [1, 2, 900], ids=["below-2048", "above-2048", "above-1MiB"])
def test_a_coloured_build_gets_the_error_statistics_of_the_uncoloured_one(copies):
    def statistics(name):
        text = builds(name, copies=copies)
        return sorted(entry for line in compress_and_restore(text).restored.splitlines()
                      if line.startswith("[ERROR_STATS] ") for entry in STATS_ENTRY.findall(line))

    assert statistics("rustc_labels_colour.log") == statistics("rustc_labels.log") != []


def test_a_mixed_document_keeps_every_other_byte():
    text = "goroutine 7  [chan receive]:\r\n\t$P1/panic.go:914 +0x1f3\r\n    name.go:12\r\n  localhost:8080"
    dictionary = {"paths": {"$P1": "/usr/local/go/src/runtime"}, "packages": {}, "macros": {}, "files": {},
                  "directories": {}, "flags": {}, "custom": {}, "aliases": {}}
    metadata = {"original_size": 0, "compressed_size": 0, "original_tokens": 0, "compressed_tokens": 0,
                "token_savings": 0, "compression_ratio": 1.0, "token_ratio": 1.0, "slice_count": 0,
                "processing_time_ms": 0, "order_info": None, "base_timestamp": None}
    doc = json.dumps({"tokens": [{"Text": text}], "dictionary": dictionary, "metadata": metadata})
    assert brevora.decompress(doc) == text.replace("$P1", "/usr/local/go/src/runtime")


# The outputs of cargo and go themselves are no hosts.
OWN_KIND = "foreign/cargo_* foreign/rust_*"


@pytest.mark.parametrize("piece", windows("rust_go"))
def test_windows_of_cargo_rustc_and_go_lines_cost_real_outputs_no_line(piece):
    assert losses(piece, OWN_KIND) == {}


@pytest.mark.parametrize("apart", [1, 3, 6, 12])
@pytest.mark.parametrize("opener, closer", [
    ("running 3 tests", "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s"),
    ("=== RUN   TestSum", "--- PASS: TestSum (0.00s)"),
    ("=== RUN   TestSumNegative", "FAIL"),
    ("warning: unused variable: `unused_total`\n --> /tmp/tally/rust/ledger/src/lib.rs:2:9",
     "  = note: `#[warn(unused_variables)]` on by default"),
    ("   Compiling ledger v0.3.1 (/tmp/tally/rust/ledger)", "    Finished dev [unoptimized + debuginfo] target(s) in 0.82s"),
], ids=["cargo test", "go test", "go test failing", "warning", "compiling"])
def test_an_opener_and_its_closer_apart_cost_real_outputs_no_line(opener, closer, apart):
    assert losses(opener, OWN_KIND, apart, closer) == {}


def test_gccs_carets_beside_a_cargo_diagnostic_stay():
    # A build whose gcc output another plugin keeps whole, and a cargo warning with its place:
    # the plugin that takes them drops only rustc's gutter lines, none of gcc's.
    host = read_fixture("gcc_log/make_silent_rules.log")
    lines = host.splitlines(keepends=True)
    cargo = "".join(read_fixture("rust_go/cargo_build_warnings.log").splitlines(keepends=True)[2:4])
    text = "".join(lines[:1] + [cargo] + lines[1:])
    restored = compress_and_restore(text).restored.splitlines()
    assert lost_lines(host, text) == []
    assert restored.count("      |         ^~~~~~") == host.splitlines().count("      |         ^~~~~~") > 0


def jenkins_go_run(go_output):
    """The Jenkins pipeline fixture with `go_output` (a go test transcript) as its test step's output."""
    lines = read_fixture("ci_log/jenkins_pipeline.log").splitlines(keepends=True)
    start = next(i for i, line in enumerate(lines) if line.startswith("+ go test"))
    end = next(i for i, line in enumerate(lines) if line.startswith("[Pipeline] }"))
    return "".join(lines[:start + 1]) + "".join(go_output.splitlines(keepends=True)[1:]) + "".join(lines[end:])


@pytest.mark.parametrize("text", [
    read_fixture("rust_go/go_test_packages.log"),
    jenkins_go_run(read_fixture("rust_go/go_test_packages.log")),
], ids=["alone", "in a Jenkins log"])
def test_a_passed_tests_start_line_stays_in_its_record(text):
    # TestErrorPath passed in the first package: its lines go into the run's record, and its name
    # is no error line to bring back after the package's line.
    restored = compress_and_restore(text).restored.splitlines()
    assert "=== RUN   TestErrorPath" not in restored
    assert "ok  \texample.com/books/ledger\t0.002s" in restored
    for line in ("=== RUN   TestReport", "    report_test.go:7: Report() = \"3 items\", want \"4 items\"",
                 "--- FAIL: TestReport (0.00s)"):
        assert line in restored

