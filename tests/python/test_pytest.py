"""pytest runs end to end: the report of each fixture of tests/data/pytest, the failed and erroring
tests it names with their test files, and the files that come back from the dictionary."""
import re

import pytest

from support import compress_and_restore, fixture_files, load_example_module, read_fixture, without_colours

error_lines = load_example_module("error_lines")

FIXTURES = [path.name for path in fixture_files("pytest")]
# A node id runs to the outcome word: its parameters may hold blanks.
RESULT = re.compile(r"^(?:\[gw\d+\] \[\s*\d+%\] (?P<xdist>FAILED|ERROR) (?P<xtest>\S+::.*\S)"
                    r"|(?P<test>\S+::.*?\S) +(?P<status>FAILED|ERROR)(?: +\[|$))")
CLOSING_LINE = re.compile(r"^=* ?(?P<counts>\d+ \w+(?:, \d+ \w+)*) in [\d.]+s\b")
COUNT_KEYS = {"passed": "passed", "failed": "failed", "skipped": "skipped", "error": "errors", "errors": "errors",
              "xfailed": "xfail", "xpassed": "xpass"}


def own_counts(text):
    """The PYTEST line that the run's own closing count line (its colours aside) stands for."""
    (line,) = [match["counts"] for match in map(CLOSING_LINE.match, without_colours(text).splitlines()) if match]
    counts = dict.fromkeys(["passed", "failed", "skipped", "errors", "xfail", "xpass"], 0)
    for number, word in re.findall(r"(\d+) (\w+)", line):
        if word in COUNT_KEYS:
            counts[COUNT_KEYS[word]] += int(number)
    return "PYTEST: " + " ".join(f"{key}={value}" for key, value in counts.items())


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


# The counts of every report equal the run's own closing counts as users feed a run: read as
# bytes or as Python text, with LF or CR LF, whole (below 2048 bytes most are one slice; the
# verbose run of 100 tests is cut into slices), with another tool's line inserted, and
# repeated past 1 MiB (parallel chunks).
@pytest.mark.parametrize("name", FIXTURES)
@pytest.mark.parametrize("end", ["\n", "\r\n"], ids=["LF", "CR LF"])
@pytest.mark.parametrize("read", ["bytes", "text"])
@pytest.mark.parametrize("shape", ["as run", "with a compiler line", "past 1 MiB"])
def test_counts_are_the_runs_own(name, end, read, shape):
    path = fixture_files("pytest")[FIXTURES.index(name)]
    text = path.read_bytes().decode("utf-8") if read == "bytes" else path.read_text()
    expected = own_counts(text)
    compiler_line = "src/geo.c:12:5: error: 'origin' undeclared (first use in this function)\n"
    if shape == "with a compiler line":
        text = inserted_midway(text, compiler_line)
    elif shape == "past 1 MiB":
        text = text * ((1 << 20) // len(text) + 1)
    result = compress_and_restore(text.replace("\n", end))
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
    """The run as pytest -rN prints it: no short summary lines."""
    return "".join(line for line in text.splitlines(keepends=True) if not line.startswith(("FAILED ", "ERROR ")))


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
