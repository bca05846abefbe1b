"""pytest runs end to end: the report of each fixture of tests/data/pytest, the failed and erroring
tests it names with their test files, and the files that come back from the dictionary."""
import re

import pytest

from support import compress_and_restore, fixture_files, load_example_module, read_fixture

error_lines = load_example_module("error_lines")

FIXTURES = [path.name for path in fixture_files("pytest")]
RESULT = re.compile(r"^(?:\[gw\d+\] \[\s*\d+%\] (?P<xdist>FAILED|ERROR) (?P<xtest>\S+::\S+)|(?P<test>\S+::\S+) (?P<status>FAILED|ERROR)\b)")
COUNTS = "PYTEST: passed=1 failed=2 skipped=1 errors=1 xfail=1 xpass=0"


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_becomes_a_report(name):
    text = read_fixture(f"pytest/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert result.compressed.startswith(text.splitlines()[0] + "\n"), result.compressed
    assert COUNTS in result.compressed.splitlines(), result.compressed
    assert len(result.compressed) < len(text)


@pytest.mark.parametrize("name", FIXTURES)
def test_failed_and_erroring_tests_come_back_with_their_files(name):
    text = read_fixture(f"pytest/{name}")
    restored = compress_and_restore(text).restored.splitlines()
    for line in text.splitlines():
        if line.startswith(("FAILED ", "ERROR ")):
            assert line in restored, line
        elif result := RESULT.match(line.strip()):
            status, test = (result["xdist"], result["xtest"]) if result["xdist"] else (result["status"], result["test"])
            assert f"{status} {test}" in restored, line
    assert not any("$P" in line for line in restored)


@pytest.mark.parametrize("name", FIXTURES)
@pytest.mark.parametrize("end", ["\n", "\r\n"])
def test_a_report_ends_as_its_run_ends(name, end):
    text = read_fixture(f"pytest/{name}").replace("\n", end)
    for run in (text, text.rstrip(end)):
        restored = compress_and_restore(run).restored
        assert restored.endswith("\n") == run.endswith("\n") and not restored.endswith("\n\n")


def test_test_files_are_written_as_references():
    result = compress_and_restore(read_fixture("pytest/pytest_verbose.log"))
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
