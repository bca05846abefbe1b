"""Bazel output end to end: build and test logs of tests/data/bazel shrink to their informative
lines with every error and failure line kept; version, query, sync and clean output names none of
the plugin's keywords and passes through the other plugins."""
import pytest

from support import compress_and_restore, read_fixture, tidied_lines

BUILD_LOGS = ["build_failure.log", "build_success.log", "test_run.log"]


@pytest.mark.parametrize("name", BUILD_LOGS)
def test_build_and_test_logs_keep_their_informative_lines(name):
    text = read_fixture(f"bazel/{name}")
    result = compress_and_restore(text)
    assert len(result.compressed) < len(text)
    assert result.compressed.startswith("$ bazel ")
    assert "Loading:" not in result.compressed
    for line in text.splitlines():
        stripped = " ".join(line.split())
        if line.startswith(("ERROR:", "FAILED:", "INFO: Elapsed time:", "INFO: Build completed")) or " FAILED " in line:
            assert stripped in result.compressed and stripped in result.restored, line


def test_verdicts_lose_their_padding():
    result = compress_and_restore(read_fixture("bazel/test_run.log"))
    assert "//orders:ledger_test FAILED in 0.3s" in result.restored
    assert "Target //orders:receipt up-to-date:\nbazel-bin/orders/receipt.txt" in result.restored


@pytest.mark.parametrize("name", ["clean.log", "query.log", "sync.log", "version.log", "version_label.log"])
def test_output_without_a_build_keyword_keeps_its_lines(name):
    text = read_fixture(f"bazel/{name}")
    restored = compress_and_restore(text).restored
    for line in text.splitlines():
        assert line.strip() in restored, line


# Lines that a reader of a failed run needs: errors, failures and the run's end.
def needed_lines(text):
    return [line for line in tidied_lines(text)
            if line.lstrip().startswith(("ERROR:", "FAILED:", "INFO: Build completed")) or " FAILED " in line
            or "missing input file" in line]


def as_fed(text, line_end, copies):
    """The text with `line_end` line ends, `copies` times over, the copies apart by a blank line:
    one copy stays below 2048 bytes (dispatched whole), 4 go above it (paragraph slices), 1100
    above 1 MiB (chunks compressed in parallel)."""
    return "\n\n".join([text.rstrip("\n")] * copies).replace("\n", line_end) + line_end


@pytest.mark.parametrize("copies", [1, 4, 1100])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
@pytest.mark.parametrize("name", BUILD_LOGS + ["build_failure_timestamps.log", "build_timestamps.log"])
def test_each_run_is_compacted_and_keeps_every_needed_line(name, line_end, copies):
    text = as_fed(read_fixture(f"bazel/{name}"), line_end, copies)
    result = compress_and_restore(text)
    assert len(result.compressed) < len(text)
    restored = set(tidied_lines(result.restored))
    assert [line for line in needed_lines(text) if " ".join(line.split()) not in {" ".join(r.split()) for r in restored}] == []
    # The restored text holds no line that the input did not have (blank runs aside).
    said = {" ".join(line.split()) for line in tidied_lines(text)}
    assert [line for line in restored if " ".join(line.split()) not in said] == []


def test_a_genrules_own_output_stays_in_its_place():
    restored = compress_and_restore(read_fixture("bazel/build_failure.log")).restored.splitlines()
    at = restored.index("ledger.csv: missing input file")
    assert restored[at - 1].startswith("ERROR: /tmp/orders-ws/orders/BUILD:3:8: Executing genrule")
    assert restored[at + 1] == "Target //orders:ledger failed to build"


# A host of another kind with an error line, and bazel's lines put into it.
HOST = ("2024-05-01 10:00:01 deploy: pulling images\n2024-05-01 10:00:04 deploy: starting web\n"
        "    retrying in 5s\n2024-05-01 10:00:09 deploy: ERROR web did not answer on :8080\n"
        "2024-05-01 10:00:10 deploy: rolling back\n")


@pytest.mark.parametrize("pasted", [
    "$ bazel build //app\nINFO: Analyzed target //app:main (1 package loaded, 3 targets configured).",
    "INFO: Analyzed 6 targets (42 packages loaded, 611 targets configured).\nINFO: Found 3 targets and 3 test targets...\n"
    "INFO: Elapsed time: 4.182s, Critical Path: 2.31s",
    "Target //orders:receipt up-to-date:\n  bazel-bin/orders/receipt.txt\nINFO: Build completed successfully, 3 total actions"
    "\nExecuted 3 out of 3 tests: 3 tests pass.",
])
def test_bazel_lines_pasted_into_other_output_cost_it_no_line(pasted):
    lines = HOST.splitlines(keepends=True)
    text = "".join(lines[:2]) + pasted + "\n" + "".join(lines[2:])
    restored = compress_and_restore(text).restored
    for line in HOST.splitlines():
        assert line in restored.splitlines(), line
