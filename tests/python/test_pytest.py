"""pytest runs end to end: the report of each fixture of tests/data/pytest, the failed and erroring
tests it names with their test files, and the files that come back from the dictionary; pytest's
lines pasted into other real outputs cost them none of their lines."""
import functools
import re

import pytest

from support import (compress_and_restore, fixture_files, load_example_module, read_fixture, tidied_lines,
                     without_colours)
from test_claim_width import middle_of_a_paragraph
from test_summariser_claims import hosts, restored_alone

error_lines = load_example_module("error_lines")

# The runs among the fixtures: a collection listing (--co) runs no test and counts none.
FIXTURES = [path.name for path in fixture_files("pytest") if path.name != "pytest_collect_only.log"]
# A node id runs to the outcome word: its parameters may hold blanks.
RESULT = re.compile(r"^(?:\[gw\d+\] \[\s*\d+%\] (?P<xdist>FAILED|ERROR) (?P<xtest>\S+::.*\S)"
                    r"|(?P<test>\S+::.*?\S) +(?P<status>FAILED|ERROR)(?: +\[|$))")
FAILURE_HEADER = re.compile(r"^_+ \S.*\S _+$")
CLOSING_LINE = re.compile(r"^=* ?(?P<counts>\d+ \w+(?:, \d+ \w+)*) in [\d.]+s\b")
COUNT_KEYS = {"passed": "passed", "failed": "failed", "skipped": "skipped", "error": "errors", "errors": "errors",
              "xfailed": "xfail", "xpassed": "xpass", "rerun": "reruns", "deselected": "deselected",
              "warning": "warnings", "warnings": "warnings"}
# Counted only where the closing line names them.
NAMED_ONLY = ("reruns", "deselected", "warnings")


def own_counts(text):
    """The PYTEST line that the run's own closing count line (its colours aside) stands for."""
    (line,) = [match["counts"] for match in map(CLOSING_LINE.match, without_colours(text).splitlines()) if match]
    counts = dict.fromkeys(["passed", "failed", "skipped", "errors", "xfail", "xpass", *NAMED_ONLY], 0)
    for number, word in re.findall(r"(\d+) (\w+)", line):
        if word in COUNT_KEYS:
            counts[COUNT_KEYS[word]] += int(number)
    return "PYTEST: " + " ".join(f"{key}={value}" for key, value in counts.items()
                                 if key not in NAMED_ONLY or value)


def count_lines(compressed):
    return [line for line in compressed.splitlines() if line.startswith("PYTEST:")]


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_becomes_a_report(name):
    text = read_fixture(f"pytest/{name}")
    result = compress_and_restore(text)
    assert result.compressed.startswith(text.splitlines()[0] + "\n"), result.compressed
    assert count_lines(result.compressed) and set(count_lines(result.compressed)) == {own_counts(text)}, result.compressed
    assert len(result.compressed) < len(text)


def inserted_midway(text, line):
    lines = text.splitlines(keepends=True)
    return "".join(lines[: len(lines) // 2] + [line] + lines[len(lines) // 2:])


# Runs whose closing line stands after a blank line, below marks that show only passes: cut into
# paragraph slices, the closing line is a slice that shows nothing else of its run.
CLOSING_ALONE_WHEN_CUT = {"pytest_killed_then_rerun.log"}


# The counts of every report equal the run's own closing counts as users feed a run: read as
# bytes or as Python text, with LF or CR LF, whole (below 2048 bytes most are one slice; the
# verbose run of 100 tests is cut into slices), with another tool's line inserted, and
# repeated past 1 MiB (parallel chunks).
@pytest.mark.parametrize("name", FIXTURES)
@pytest.mark.parametrize("end", ["\n", "\r\n"], ids=["LF", "CR LF"])
@pytest.mark.parametrize("read", ["bytes", "text"])
@pytest.mark.parametrize("shape", ["as run", "with a compiler line", "past 1 MiB"])
def test_counts_are_the_runs_own(name, end, read, shape):
    path = next(path for path in fixture_files("pytest") if path.name == name)
    text = path.read_bytes().decode("utf-8") if read == "bytes" else path.read_text()
    expected = own_counts(text)
    compiler_line = "src/geo.c:12:5: error: 'origin' undeclared (first use in this function)\n"
    if shape == "with a compiler line":
        text = inserted_midway(text, compiler_line)
    elif shape == "past 1 MiB":
        text = text * ((1 << 20) // len(text) + 1)
    result = compress_and_restore(text.replace("\n", end))
    if shape == "past 1 MiB" and name in CLOSING_ALONE_WHEN_CUT:
        # Its closing line comes back as written wherever no count line stands for it.
        closing = next(line for line in text.splitlines() if CLOSING_LINE.match(line))
        assert set(count_lines(result.compressed)) <= {expected}
        assert result.restored.count(closing) + len(count_lines(result.compressed)) == text.count(closing)
        return
    assert count_lines(result.compressed) and set(count_lines(result.compressed)) == {expected}, result.compressed


# A verbose run whose node ids hold blanks, cut into slices: one count line, and the failure named
# once, by its short summary line, which holds the message.
def test_node_ids_with_blanks_are_counted_and_kept():
    result = compress_and_restore(read_fixture("pytest/pytest_blank_ids_verbose.log"))
    restored = result.restored.splitlines()
    assert "FAILED tests/test_geo.py::test_parse_point[ 3.5 , 4 -expected1]" not in restored
    assert "FAILED tests/test_geo.py::test_parse_point[ 3.5 , 4 -expected1] - ass..." in restored
    assert count_lines(result.compressed) == ["PYTEST: passed=99 failed=1 skipped=0 errors=0 xfail=0 xpass=0"]


def without_short_summary(text):
    """The run as pytest -rN prints it: no short summary, neither its row nor its lines."""
    return "".join(line for line in text.splitlines(keepends=True)
                   if not line.startswith(("FAILED ", "ERROR ")) and "short test summary info" not in line)


# Each failed or erroring test is named once: by its short summary line where the run has one,
# else by its result line, its test file restored.
@pytest.mark.parametrize("summary", [True, False], ids=["with short summary", "without"])
@pytest.mark.parametrize("name", FIXTURES)
def test_failed_and_erroring_tests_come_back_with_their_files(name, summary):
    text = read_fixture(f"pytest/{name}")
    text = text if summary else without_short_summary(text)
    restored = compress_and_restore(text).restored.splitlines()
    summaries = [line for line in text.splitlines() if line.startswith(("FAILED ", "ERROR "))]
    for line in summaries:
        assert restored.count(line) == 1, line
    for line in text.splitlines():
        if result := RESULT.match(line.strip()):
            status, test = (result["xdist"], result["xtest"]) if result["xdist"] else (result["status"], result["test"])
            named = [kept for kept in restored if kept.startswith(f"{status} {test}")]
            assert len(named) == 1 or (not summary and line in restored), (line, named)
    if not summary:
        # Without a short summary, the header of each failure's report is what names its test.
        headers = [line for line in text.splitlines() if FAILURE_HEADER.match(line)]
        assert [line for line in headers if line not in restored] == []
    assert not any("$P" in line for line in restored)


@pytest.mark.parametrize("name", FIXTURES)
@pytest.mark.parametrize("end", ["\n", "\r\n"])
def test_a_report_ends_as_its_run_ends(name, end):
    text = read_fixture(f"pytest/{name}").replace("\n", end)
    for run in (text, text.rstrip(end)):
        restored = compress_and_restore(run).restored
        assert restored.endswith("\n") == run.endswith("\n") and not restored.endswith("\n\n")


def test_test_files_are_written_as_references():
    result = compress_and_restore(without_short_summary(read_fixture("pytest/pytest_verbose.log")))
    assert re.search(r"^FAILED \$P\d+/test_ops\.py::test_parse$", result.compressed, re.M), result.compressed
    assert "FAILED tests/unit/test_ops.py::test_parse" in result.restored.splitlines()


@pytest.mark.parametrize(
    "name, line",
    [
        ("pytest_xdist.log", "XDIST: scheduling tests via LoadScheduling"),
        ("pytest_cov.log", "COVERAGE: TOTAL 9 1 89%"),
        ("pytest_cov.log", "FAIL Required test coverage of 95% not reached. Total coverage: 88.89%"),
        ("pytest_default.log", "collected 6 items"),
        ("pytest_junitxml.log", "JUNITXML: ------------- generated xml file: /tmp/ledgerpy/report.xml -------------"),
    ],
)
def test_info_lines(name, line):
    assert line in compress_and_restore(read_fixture(f"pytest/{name}")).compressed.splitlines()


def gtest_beside(*others):
    return read_fixture("artifact_summary/gtest_report.xml"), "".join(read_fixture(name) for name in others)


# Another runner's JUnit report beside pytest's output is no part of a pytest run: it comes back,
# below 2048 bytes (one slice) and above (paragraph slices, one holding both reports).
@pytest.mark.parametrize("report_first", [True, False], ids=["report first", "run first"])
@pytest.mark.parametrize("others", [
    ("pytest/pytest_quiet.log",),
    ("artifact_summary/pytest_junit.xml", "artifact_summary/pytest_junit_oneline.xml"),
], ids=["pytest run", "pytest reports"])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CR LF"])
def test_another_runners_report_beside_pytest_output_comes_back(report_first, others, line_end):
    report, other = gtest_beside(*others)
    text = (report + other if report_first else other + report).replace("\n", line_end)
    restored = compress_and_restore(text).restored.replace("\r\n", "\n")
    assert error_lines.lost_error_lines(report, restored) == []
    for line in other.splitlines():
        if line.startswith(("FAILED ", "ERROR ")):
            assert line in restored.splitlines(), line


def test_deselected_tests_and_warnings_are_counted():
    compressed = compress_and_restore(read_fixture("pytest/pytest_deselected_warnings.log")).compressed
    assert count_lines(compressed) == ["PYTEST: passed=2 failed=1 skipped=0 errors=0 xfail=0 xpass=0 deselected=1 warnings=2"]


# Each failure keeps its own assertion lines with their blanks, the diff of the third as well as
# the first's: pytest's "?" markers point at the difference.
def test_each_failure_keeps_its_diff_with_its_blanks():
    text = read_fixture("pytest/pytest_string_diffs.log")
    restored = compress_and_restore(text).restored.splitlines()
    diff = [line for line in text.splitlines() if line.startswith(("E ", ">"))]
    assert len(diff) > 12 and [line for line in diff if line not in restored] == []
    assert "E         ?      ^^^" in restored


# A run that errors while collecting its tests keeps the interruption, every errored module and
# a count line with pytest's own count, at every size: dispatched whole, cut into slices.
@pytest.mark.parametrize("name", ["pytest_collection_errors.log", "pytest_collection_errors_quiet.log"])
def test_a_collection_interrupted_by_errors_names_every_module(name):
    text = read_fixture(f"pytest/{name}")
    for run in (text, text * 2):
        restored = compress_and_restore(run).restored.splitlines()
        modules = [line for line in text.splitlines() if line.startswith("ERROR tests/")]
        interruption = next(line for line in text.splitlines() if "Interrupted: " in line)
        assert modules and all(restored.count(line) == run.count(line + "\n") for line in modules)
        assert restored.count(interruption) == run.count(interruption)
        assert set(count_lines("\n".join(restored))) == {own_counts(text)}


# A run killed before its closing line, then run again: the first run's marks, which show its
# failure, come back, and the count line counts the second run alone, in the place of its closing
# line, after the first run's lines.
@pytest.mark.parametrize("end", ["\n", "\r\n"], ids=["LF", "CR LF"])
def test_a_run_cut_short_keeps_its_marks_and_the_next_run_its_count(end):
    text = read_fixture("pytest/pytest_killed_then_rerun.log")
    restored = compress_and_restore(text.replace("\n", end)).restored.replace(end, "\n").splitlines()
    cut_short = [line for line in text.splitlines()[:9] if line.startswith("tests/") or line.endswith("exit status 137")]
    assert [line for line in cut_short if line not in restored] == [] and "F" in cut_short[0]
    (count,) = count_lines("\n".join(restored))
    assert count == own_counts(text) and restored.index(count) > restored.index(cut_short[-1])


def host_lines_lost(host, pasted):
    """The lines of `host` that come back when it is compressed alone but not from `pasted`."""
    alone = restored_alone(host)
    restored = set(tidied_lines(compress_and_restore(pasted).restored))
    return [line for line in dict.fromkeys(tidied_lines(host)) if line in alone and line not in restored]


def pasted_into(host, lines, apart=0):
    """`host` with `lines` put into the middle of a paragraph, the last of them `apart` host lines
    after the others."""
    rows = host.splitlines(keepends=True)
    at = max(1, min(middle_of_a_paragraph(host), len(rows) - apart))
    end = "\r\n" if rows[at - 1].endswith("\r\n") else "\n"
    first, last = [line + end for line in lines[:-1]], [lines[-1] + end]
    return "".join(rows[:at] + first + rows[at:at + apart] + last + rows[at + apart:])


# Real hosts: a header and a later row of pytest's pasted into an AddressSanitizer report, an error
# line between a header and a closing row, a git log that quotes three lines of a run.
@pytest.mark.parametrize("host, lines, apart", [
    ("foreign/asan_report.txt", ["____________ test_restock ____________",
                                 "======================= short test summary info ========================"], 6),
    ("foreign/asan_report.txt", ["=============================== FAILURES ===============================",
                                 "======================= short test summary info ========================"], 6),
    ("routing/du_h.txt", ["______________________________ test_parse ______________________________",
                          "FATAL: backup aborted",
                          "=============================== FAILURES ==============================="], 3),
], ids=["asan header and summary row", "asan failures row and summary row", "du with an error line"])
def test_pytest_lines_pasted_into_real_outputs_cost_them_nothing(host, lines, apart):
    text = read_fixture(host)
    pasted = pasted_into(text, lines, apart)
    assert host_lines_lost(text, pasted) == []
    if "FATAL: backup aborted" in lines:
        assert "FATAL: backup aborted" in compress_and_restore(pasted).restored.splitlines()
    if host == "foreign/asan_report.txt":
        frames = [line for line in text.splitlines() if line.startswith("    #")]
        assert [line for line in frames if line not in compress_and_restore(pasted).restored.splitlines()] == []


def test_a_run_quoted_in_a_commit_message_comes_back():
    text = read_fixture("foreign/git_log_pytest.txt")
    assert compress_and_restore(text).restored == text
    assert not count_lines(compress_and_restore(text).compressed)


def fixture_lines():
    return [line for path in fixture_files("pytest") for line in read_fixture(f"pytest/{path.name}").splitlines()]


# The lines that open a span pytest's report may drop, and the lines that close one, a line of
# each form from the fixtures.
OPENERS = {
    "session header": r"^=+ test session starts =+$",
    "failures row": r"^=+ FAILURES =+$",
    "errors row": r"^=+ ERRORS =+$",
    "warnings row": r"^=+ warnings summary =+$",
    "failure header": r"^_+ test_\w+ _+$",
    "error header": r"^_+ ERROR \w+ .* _+$",
    "coverage table": r"^-+ coverage: .* -+$",
}
CLOSERS = {
    "collected line": r"^collected \d+ items$",
    "worker counts": r"^gw0 \[\d+\] / gw1 \[\d+\]$",
    "summary row": r"^=+ short test summary info =+$",
    "closing row": r"^=+ \d+ \w+.* in [\d.]+s =+$",
    "bare closing line": r"^\d+ \w+.* in [\d.]+s$",
    "failure header": r"^_+ test_\w+ _+$",
    "coverage total": r"^TOTAL +\d+",
    "warnings docs": r"^-- Docs: ",
}


@functools.lru_cache(maxsize=None)
def first_line_of(pattern):
    return next(line for line in fixture_lines() if re.search(pattern, line))


# Each opener and each closer k host lines apart, in every real host with an error line: every
# host line comes back.
@pytest.mark.parametrize("closer", list(CLOSERS))
@pytest.mark.parametrize("opener", list(OPENERS))
def test_an_opener_and_a_closer_pasted_apart_cost_the_host_nothing(opener, closer):
    lines = [first_line_of(OPENERS[opener]), first_line_of(CLOSERS[closer])]
    failures = {}
    for name, variant, host in hosts():
        for apart in (1, 3, 6, 12):
            if lost := host_lines_lost(host, pasted_into(host, lines, apart)):
                failures[f"{name} ({variant}) k={apart}"] = lost[:3]
    assert failures == {}


def line_form(line):
    return re.sub(r"\d+", "0", line)


def windows():
    """Windows of 2 to 8 consecutive lines of the fixtures, one of each form, spread over them."""
    found = {}
    for path in fixture_files("pytest"):
        lines = read_fixture(f"pytest/{path.name}").splitlines()
        for size in range(2, 9):
            for at in range(0, len(lines) - size + 1, size):
                window = lines[at:at + size]
                found.setdefault(tuple(map(line_form, window)), window)
    every = list(found.values())
    return [every[i * len(every) // 60] for i in range(60)] if len(every) > 60 else every


@pytest.mark.parametrize("window", windows(), ids=lambda window: window[0][:30])
def test_a_window_of_a_runs_lines_costs_the_host_nothing(window):
    failures = {f"{name} ({variant})": lost[:3] for name, variant, host in hosts()
                if (lost := host_lines_lost(host, pasted_into(host, window)))}
    assert failures == {}
