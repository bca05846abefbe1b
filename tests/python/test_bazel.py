"""Bazel output end to end: build and test logs of tests/data/bazel shrink to their informative
lines with every error and failure line kept; version, query, sync and clean output names none of
the plugin's keywords and passes through the other plugins."""
import pytest

from pasted_tool_lines import losses, lost_lines, windows
from support import compress_and_restore, read_fixture, tidied_lines
from test_claim_width import head_below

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


@pytest.mark.parametrize("piece", windows("bazel"))
def test_windows_of_bazels_lines_cost_real_outputs_no_line(piece):
    assert losses(piece) == {}


TEST_RUN = read_fixture("bazel/test_run.log").splitlines()
OPENING = next(line for line in TEST_RUN if " Test output for " in line)
CLOSING = next(line for line in TEST_RUN if line and set(line) == {"="})


@pytest.mark.parametrize("apart", [1, 3, 6, 12])
@pytest.mark.parametrize("opener, closer", [
    (OPENING, CLOSING),
    ("Target //orders:receipt up-to-date:", "INFO: Elapsed time: 4.182s, Critical Path: 2.31s"),
    ("\n".join(TEST_RUN[:3]), "INFO: Build completed, 1 test FAILED, 12 total actions"),
    ("\n".join(TEST_RUN[:5]), "INFO: Build completed, 1 test FAILED, 12 total actions"),
    # An interrupted run's test output, never closed, and a later run's closed one.
    ("\n".join(TEST_RUN[:TEST_RUN.index(OPENING) + 2]),
     "\n".join(TEST_RUN[TEST_RUN.index(OPENING):TEST_RUN.index(CLOSING) + 1]).replace("ledger", "invoice")),
], ids=["test output", "target", "run", "run with its test output open", "interrupted run, then a closed output"])
def test_an_opener_and_its_closer_apart_cost_real_outputs_no_line(opener, closer, apart):
    assert losses(opener, apart=apart, closer=closer) == {}


def test_a_test_output_without_its_closing_row_drops_nothing_after_it():
    # An interrupted run: its test output opened, the row of "=" never printed.
    interrupted = "\n".join(TEST_RUN[:TEST_RUN.index(OPENING) + 2])
    assert losses(interrupted) == {}
    # Closed by its row, the test's output goes, but for its error lines.
    compressed = compress_and_restore(read_fixture("bazel/test_run.log")).compressed
    assert "ledger_test.sh: expected 3 entries, got 4" not in compressed


@pytest.mark.parametrize("host", ["routing/git_readme.md", "foreign/asan_report.txt", "vcs/glab/issue_list.txt"])
def test_a_row_of_another_length_closes_no_test_output(host):
    # bazel closes a test's output with a row of 80 "=": a README's underlined title, a
    # sanitizer's rule or a table's rule after an interrupted run's open output closes nothing.
    interrupted = "".join(line + "\n" for line in TEST_RUN[:TEST_RUN.index(OPENING) + 2])
    head = head_below(read_fixture(host), 1500)
    assert lost_lines(head, interrupted + head) == []


def test_a_scripts_progress_lines_and_makes_echo_of_the_command_stay():
    # make runs a seeding script, whose own "Loading:" and "Analyzing:" lines stay, then echoes
    # "bazel build //orders:receipt"; bazel's own lines after it go as its run's.
    host = read_fixture("foreign/make_seed_gen.txt")
    echo = "bazel build //orders:receipt\n"
    run = "".join(line + "\n" for line in read_fixture("bazel/build_success.log").splitlines()[1:])
    text = host.replace(echo, echo + run)
    result = compress_and_restore(text)
    assert lost_lines(host, text) == []
    for line in ("Loading: config from config/seed.yml", "Analyzing: orders.csv (1,204 rows)", echo.strip()):
        assert line in result.compressed.splitlines()
    assert "Loading: 0 packages loaded" not in result.compressed
    assert "INFO: Build completed successfully, 3 total actions" in result.compressed

