"""A record's counts are the tool's own: for every real output among the fixtures whose tool
prints its totals (pytest, cargo test, go test, Jest, Vitest, JUnit reports, Maven Surefire,
CTest, CI runners), the records that a plugin writes for it state the totals the tool printed,
and where no plugin writes one, the tool's total lines come back as they stood (unless a CI log's
summary stands for them: above 2048 bytes it keeps only its summary, by design). Checked for each
fixture as it is and, for those below 2048 bytes, after another tool's output that takes the
text past 2048 bytes (cut into paragraph slices)."""
import fnmatch
import io
import json
import re
from collections import Counter
from dataclasses import dataclass
from typing import Callable

import brevora
import pytest

from ci_runner_lines import has_error_line, is_runner_line, missing_in_order, non_runner_lines
from support import (DATA_DIR, assert_grows_linearly, compress_and_restore, error_lines, fixture_files, tidied,
                     without_colours)

SLICED_SIZE = 2048
# Output of another tool that goes before a fixture below 2048 bytes, as in a terminal session.
NEIGHBOUR = "routing/du_h.txt"


def tool_lines(text):
    """The lines of a tool's output as a terminal shows them, without a runner's time stamp."""
    return [error_lines.without_time_stamp(error_lines.visible_text(line)) for line in text.split("\n")]


def counted(pattern, names=None):
    """The totals of the lines that match `pattern`, summed: each named group is a count (renamed
    by `names`, from the word that follows a count where the pattern reads "(\\d+) (\\w+)" pairs)."""
    regex = re.compile(pattern)

    def totals(text):
        found = Counter()
        lines = [match for line in tool_lines(text) if (match := regex.search(line))]
        for match in lines:
            if names is None:
                found.update({key: int(value) for key, value in match.groupdict().items()})
            else:
                for number, word in re.findall(r"(\d+) (\w+)", match.group("counts")):
                    if word in names:
                        found[names[word]] += int(number)
        return (found, [match.string for match in lines]) if lines else None

    return totals


def counted_lines(patterns):
    """The number of lines that match each pattern (a tool that prints one line per test and no
    totals of its own)."""
    regexes = {key: re.compile(pattern) for key, pattern in patterns.items()}

    def totals(text):
        found = Counter({key: sum(1 for line in tool_lines(text) if regex.search(line))
                         for key, regex in regexes.items()})
        return (found, []) if sum(found.values()) else None

    return totals


def go_test_events(text):
    """go test -json: the pass, fail and skip events of tests."""
    found = Counter()
    for line in text.split("\n"):
        if line.startswith("{") and '"Test"' in line:
            action = json.loads(line).get("Action")
            if action in ("pass", "fail", "skip"):
                found[{"pass": "passed", "fail": "failed", "skip": "skipped"}[action]] += 1
    if found:
        found["tests"] = sum(found.values())
    return (found, []) if found else None


def junit_suites(text):
    """A JUnit report's counts: its outer element's attributes, or the sum of its suites' where
    the outer element has none (pytest's "testsuites" element holds no counts)."""
    elements = [(tag, dict(re.findall(r'(\w+)="([^"]*)"', attributes)))
                for tag, attributes in re.findall(r"<(testsuites?)\b([^>]*)>", text)]
    if not elements:
        return None
    counted = elements[:1] if "tests" in elements[0][1] else [e for e in elements if e[0] == "testsuite"]
    if not counted or any("tests" not in attributes for _, attributes in counted):
        return None
    return sum((Counter({key: int(attributes.get(key, "0")) for key in ("tests", "failures", "errors")})
                for _, attributes in counted), Counter()), []


def ci_status(text):
    """A CI log's outcome as its runner wrote it."""
    failed = re.compile(r"##\[error\]|^ERROR: Job failed|^Finished: (FAILURE|UNSTABLE)|buildStatus status='FAILURE'"
                        r"|Your build exited with [1-9]|Process completed with exit code [1-9]")
    passed = re.compile(r"^Job succeeded|^Finished: SUCCESS|Your build exited with 0")
    lines = tool_lines(text)
    if any(failed.search(line) for line in lines):
        return Counter({"failed": 1}), []
    return (Counter({"success": 1}), []) if any(passed.search(line) for line in lines) else None


GO_VERDICTS = counted_lines({"passed": r"^\s*--- PASS: ", "failed": r"^\s*--- FAIL: ", "skipped": r"^\s*--- SKIP: "})
GO_RECORD = r"^\[GO TEST\] (?P<passed>\d+) passed, (?P<failed>\d+) failed(?:, (?P<skipped>\d+) skipped)?"

PYTEST_OUTCOMES = {"passed": "passed", "failed": "failed", "skipped": "skipped", "error": "errors",
                   "errors": "errors", "xfailed": "xfail", "xpassed": "xpass", "deselected": "deselected",
                   "warning": "warnings", "warnings": "warnings"}


@dataclass(frozen=True)
class Totals:
    """The fixtures named by `fixtures` (globs under tests/data) hold a tool's totals, which
    `tool` reads from the input: the counts and the lines that print them. A record of a plugin
    matches `record`: its named groups are counts, or a status word named by the group "status".
    A plugin may write one record for a run or one for each slice of it: each record states the
    tool's totals, or the records add up to them. Where `each` is set, each record states the
    totals of the whole text (a run's status is the whole run's)."""

    tool: str
    fixtures: str
    totals: Callable
    record: str
    each: bool = False


TOTALS = [
    Totals("pytest", "pytest/* routing/pytest_failures.txt foreign/pytest_param_ids.txt ci_log/*",
           counted(r"^=* ?(?P<counts>(\d+ \w+, )*\d+ \w+) in [\d.]+s( \([\d:]+\))?( =+)?$", PYTEST_OUTCOMES),
           r"^PYTEST: passed=(?P<passed>\d+) failed=(?P<failed>\d+) skipped=(?P<skipped>\d+) errors=(?P<errors>\d+)"
           r" xfail=(?P<xfail>\d+) xpass=(?P<xpass>\d+)(?: reruns=\d+)?(?: deselected=(?P<deselected>\d+))?"
           r"(?: warnings=(?P<warnings>\d+))?$"),
    Totals("cargo test", "rust_go/cargo_* routing/cargo_test.txt foreign/cargo_test_panic.txt ci_log/*",
           counted(r"^test result: \w+\. (?P<passed>\d+) passed; (?P<failed>\d+) failed; (?P<ignored>\d+) ignored;"),
           r"^\[TEST\] (?P<passed>\d+) passed, (?P<failed>\d+) failed, (?P<ignored>\d+) ignored"),
    Totals("go test", "rust_go/go_test_* ci_log/*", GO_VERDICTS, GO_RECORD),
    Totals("go test -json", "ndjson/go_test*", go_test_events,
           r"^SUMMARY: \d+ packages, (?P<tests>\d+) tests, (?P<passed>\d+) passed, (?P<failed>\d+) failed, "
           r"(?P<skipped>\d+) skipped"),
    Totals("jest", "nodejs/jest_*",
           counted(r"^Tests:\s+(?P<counts>.*)$", {"passed": "passed", "failed": "failed", "skipped": "skipped",
                                                   "total": "total"}),
           r"^\[JEST\] Tests: (?P<passed>\d+) passed, (?P<failed>\d+) failed, (?P<skipped>\d+) skipped "
           r"\((?P<total>\d+) total"),
    Totals("vitest", "nodejs/vitest_*",
           counted(r"^Tests\s+(?P<counts>\d+ \w+( \| \d+ \w+)*)", {"passed": "passed", "failed": "failed",
                                                                   "skipped": "skipped"}),
           r"^\[VITEST\] Tests: (?P<passed>\d+) passed, (?P<failed>\d+) failed, (?P<skipped>\d+) skipped"),
    Totals("JUnit", "artifact_summary/*.xml routing/junit.xml foreign/pytest_junit.xml", junit_suites,
           r"^JUNIT\|SUMMARY\|suites=\d+ tests=(?P<tests>\d+) failures=(?P<failures>\d+) errors=(?P<errors>\d+)"),
    Totals("Maven Surefire", "maven/*",
           counted(r"^\[(INFO|WARNING|ERROR)\] Tests run: (?P<run>\d+), Failures: (?P<failures>\d+), "
                   r"Errors: (?P<errors>\d+), Skipped: (?P<skipped>\d+)$"),
           r"^\[JUNIT\] Tests run: (?P<run>\d+), Failures: (?P<failures>\d+), Errors: (?P<errors>\d+), "
           r"Skipped: (?P<skipped>\d+)$"),
    Totals("CTest", "gcc_log/*", counted(r"^\d+% tests passed, (?P<failed>\d+) tests failed out of (?P<total>\d+)$"),
           r"^\$CTEST (summary|total)\b.* failed=(?P<failed>\d+) total=(?P<total>\d+)"),
    Totals("CI runner", "ci_log/* vcs/gh/run_view.txt", ci_status,
           r"^!?CI\|SUMMARY\|provider=\w+ status=(?P<status>\w+)", each=True),
]


def cases():
    """Each fixture with each kind of totals it holds: as it is, and after another output."""
    found = []
    for path in sorted(DATA_DIR.rglob("*")):
        name = path.relative_to(DATA_DIR).as_posix()
        if not path.is_file() or path.name in ("README.md",) or path.name.startswith("make_fixtures"):
            continue
        for totals in TOTALS:
            if not any(fnmatch.fnmatch(name, glob) for glob in totals.fixtures.split()):
                continue
            if totals.totals(path.read_bytes().decode("utf-8")) is None:
                continue
            found.append(pytest.param(totals, name, "alone", id=f"{totals.tool}-{name}"))
            if path.stat().st_size <= SLICED_SIZE:
                found.append(pytest.param(totals, name, "after another output", id=f"{totals.tool}-{name}-sliced"))
    return found


def fed(name, way):
    text = (DATA_DIR / name).read_bytes().decode("utf-8")
    if way == "alone":
        return text
    return (DATA_DIR / NEIGHBOUR).read_bytes().decode("utf-8") + "\n" + text


def record_counts(record, restored):
    regex = re.compile(record)
    return [{key: value for key, value in match.groupdict().items() if value is not None}
            for line in restored.split("\n") if (match := regex.search(line))]


def test_the_neighbour_takes_every_fixture_past_2048_bytes():
    assert len((DATA_DIR / NEIGHBOUR).read_bytes()) > SLICED_SIZE


@pytest.mark.parametrize("totals, name, way", cases())
def test_records_count_what_the_tool_counted(totals, name, way):
    text = fed(name, way)
    expected, total_lines = totals.totals(text)
    restored = compress_and_restore(text).restored
    records = record_counts(totals.record, restored)
    if not records:
        if re.search(r"^CI\|SUMMARY\|", restored, re.MULTILINE):
            return
        kept = set(tool_lines(restored))
        assert [line for line in total_lines if line not in kept] == [], "the tool's totals are gone"
        return
    as_counts = [Counter({record["status"]: 1}) if "status" in record else
                 Counter({key: int(value) for key, value in record.items()}) for record in records]
    each_states_the_totals = all(+counts == +expected for counts in as_counts)
    assert each_states_the_totals or (not totals.each and +sum(as_counts, Counter()) == +expected), as_counts


COLLECTED = re.compile(r"^\s*collected \d+ items?\b", re.MULTILINE)


@pytest.mark.parametrize("name", [name for name in ("pytest/pytest_cov.log", "pytest/pytest_default.log",
                                                    "pytest/pytest_quiet.log", "pytest/pytest_verbose.log",
                                                    "pytest/pytest_xdist.log", "foreign/pytest_param_ids.txt")
                                  if COLLECTED.search((DATA_DIR / name).read_text())])
@pytest.mark.parametrize("way", ["alone", "after another output"])
def test_the_collected_line_comes_back_as_often_as_pytest_wrote_it(name, way):
    text = fed(name, way)
    assert len(COLLECTED.findall(compress_and_restore(text).restored)) == len(COLLECTED.findall(text))


# A failed Maven compile and a tsc run whose first diagnostic holds an elaborated message and
# related information: whole (below 2048 bytes), after another output and repeated past 2048 bytes
# (cut into paragraph slices), and repeated past 1 MiB (parallel chunks), with LF and CR LF.
CLOSING_SIZES = {"below 2048": 1, "after another output": 0, "above 2048": 2 * SLICED_SIZE, "above 1 MiB": (1 << 20) + 1}


def closing_run(name, size, line_end):
    text = (DATA_DIR / name).read_bytes().decode("utf-8")
    if size == "after another output":
        text = (DATA_DIR / NEIGHBOUR).read_bytes().decode("utf-8") + "\n" + text
    else:
        text = text * max(1, -(-CLOSING_SIZES[size] // len(text)))
    assert (len(text) < SLICED_SIZE, len(text) > 1 << 20) == (size == "below 2048", size == "above 1 MiB")
    return text.replace("\n", line_end)


TSC_CLOSING = re.compile(r"^Found (\d+) errors? in ")
TSC_RECORD = re.compile(r"^\[TSC\] (\d+) errors, (\d+) warnings$")


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("size", list(CLOSING_SIZES))
def test_tsc_records_count_what_its_closing_line_counts(size, line_end):
    # One record per run with the count of "Found 3 errors in 2 files.", the diagnostic whose
    # frame holds related information included; or the closing line as tsc wrote it.
    text = closing_run("nodejs/tsc_related.log", size, line_end)
    closing = [int(match[1]) for line in tool_lines(text) if (match := TSC_CLOSING.match(line))]
    restored = tool_lines(compress_and_restore(text).restored)
    records = [(int(match[1]), int(match[2])) for line in restored if (match := TSC_RECORD.match(line))]
    kept = [line for line in restored if TSC_CLOSING.match(line)]
    assert closing and len(records) + len(kept) == len(closing)
    assert set(records) <= {(closing[0], 0)}, records
    # Whole, the run is one slice: its record stands for it.
    assert records or size != "below 2048"


JAVAC_COUNT = re.compile(r"^\[INFO\] (\d+) errors?$")


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("size", list(CLOSING_SIZES))
def test_a_failed_maven_compile_is_stated_as_the_run_states_it(size, line_end):
    # "Compiling 2 source files", "COMPILATION ERROR", "1 error": javac's count line comes back with
    # every run, each error is named as often as javac counts it, and no build line says that
    # classes were compiled.
    text = closing_run("maven/compile_error_two_files.log", size, line_end)
    runs = sum(1 for line in tool_lines(text) if line == "[INFO] BUILD FAILURE")
    counts = [int(match[1]) for line in tool_lines(text) if (match := JAVAC_COUNT.match(line))]
    restored = tool_lines(compress_and_restore(text).restored)
    assert [int(match[1]) for line in restored if (match := JAVAC_COUNT.match(line))] == counts == [1] * runs
    located = re.compile(r"^\[ERROR\] /\S+\.java:\[\d+,\d+\] ")
    errors = [line for line in restored if line.startswith("[JAVAC] Error: ") or located.match(line)]
    # javac names its error once, and Maven's failure message names it again.
    assert len(errors) == 2 * sum(counts)
    builds = [line for line in restored if line.startswith("[MAVEN] BUILD")]
    assert all(line.startswith("[MAVEN] BUILD FAILURE") and "compiled" not in line for line in builds), builds
    assert builds or size != "below 2048"


# CI runs: each fixture as it is (below 2048 bytes, compressed whole), repeated past 2048 bytes
# (cut into paragraph slices) and past 1 MiB (parallel chunks), read as bytes and as Python's text
# mode reads a file.
CI_RUNS = [path.relative_to(DATA_DIR).as_posix() for path in fixture_files("ci_log")
           if ci_status(path.read_bytes().decode("utf-8")) is not None]
CI_SIZES = {"short": 1, "sliced": 2 * SLICED_SIZE, "parallel": (1 << 20) + 1}
RUNNER_STAMP = re.compile(r"^\d{4}-\d\d-\d\dT[\d:.]+Z ", re.MULTILINE)
STEP_RECORD = re.compile(r"^CI\|STEP\|n=.* st=(?P<status>\w+) l=\d+ e=(?P<errors>\d+) w=\d+(?: t=\d+ f=(?P<failed>\d+))?$")


def ci_run(name, size, reading):
    text = (DATA_DIR / name).read_bytes().decode("utf-8")
    text = text * max(1, -(-CI_SIZES[size] // len(text)))
    return io.TextIOWrapper(io.BytesIO(text.encode()), encoding="utf-8").read() if reading == "text" else text


def test_the_ci_runs_are_the_fixtures_of_every_runner():
    assert {"ci_log/github_actions_raw.log", "ci_log/gitlab_ci.log", "ci_log/jenkins_pipeline.log",
            "ci_log/teamcity.log", "ci_log/travis.log", "ci_log/azure_pipelines.log"} <= set(CI_RUNS)


def shown(line):
    """A line as a terminal shows it and as the restored text holds it where nothing folded it:
    without a runner's time stamp, in its last state, tidied as the fallback cleaner leaves it."""
    return tidied(RUNNER_STAMP.sub("", line))


def assert_every_line_comes_back(text, restored):
    """Where no summary stands for a CI log, every runner line comes back, and every other line
    unless its own tool's plugin folds it: it is lost also when those lines are compressed alone."""
    lines = [line for line in text.replace("\r\n", "\n").split("\n") if shown(line)]
    kept = Counter(shown(line) for line in restored)
    runner = Counter(shown(line) for line in lines if is_runner_line(line))
    assert runner - kept == Counter(), "runner lines are gone without a summary"
    others = [line for line in lines if not is_runner_line(line)]
    missing = Counter(map(shown, others)) - kept
    if missing:
        alone = Counter(map(shown, compress_and_restore("\n".join(others) + "\n").restored.split("\n")))
        assert missing - (Counter(map(shown, others)) - alone) == Counter(), missing


@pytest.mark.parametrize("reading", ["bytes", "text"])
@pytest.mark.parametrize("size", list(CI_SIZES))
@pytest.mark.parametrize("name", CI_RUNS)
def test_ci_summaries_state_the_runners_status_and_fail_only_steps_with_errors(name, size, reading):
    if size == "parallel" and reading == "text":
        pytest.skip("the parallel run is read once")
    text = ci_run(name, size, reading)
    assert (len(text) < SLICED_SIZE, len(text) > 1 << 20) == (size == "short", size == "parallel")
    (status,) = ci_status(text)[0]
    restored = compress_and_restore(text).restored.replace("\r\n", "\n").split("\n")
    # One status for the run in every summary: the runner's.
    assert {line.split(" status=")[1].split(" ")[0] for line in restored if line.startswith("CI|SUMMARY|")} <= {status}
    if not any(line.startswith("CI|SUMMARY|") or line.startswith("!CI|SUMMARY|") for line in restored):
        assert_every_line_comes_back(text, restored)
    # No line says a failed run succeeded: neither a record nor more of the runner's success lines
    # than the run holds.
    if status == "failed":
        success = re.compile(r"^Job succeeded|^Finished: SUCCESS|Your build exited with 0| status=success\b| st=ok\b.* f=[1-9]")
        said = Counter(line for line in map(shown, restored) if success.search(line))
        assert said - Counter(line for line in map(shown, text.split("\n")) if success.search(line)) == Counter(), said
    # A step is failed only when it shows an error line or failed tests; a run that shows none
    # has no failed step and no error record.
    for line in restored:
        if (step := STEP_RECORD.match(line)) and step["status"] == "failed":
            assert int(step["errors"]) > 0 or int(step["failed"] or 0) > 0, line
    if not has_error_line(text):
        assert not any(" st=failed " in line or line.startswith("!CI|ERROR|") for line in restored), restored


@pytest.mark.parametrize("reading", ["bytes", "text"])
@pytest.mark.parametrize("name", CI_RUNS)
def test_a_short_ci_log_keeps_every_line_that_is_not_the_runners(name, reading):
    # In its order, after the summary. The lines of another tool's output may be folded by that
    # tool's own plugin into its records: a line may be missing only where the lines that are not
    # the runner's, compressed on their own, lose it too.
    text = ci_run(name, "short", reading)
    assert len(text) < SLICED_SIZE
    unstamped = RUNNER_STAMP.sub("", text.replace("\r\n", "\n"))
    wanted = non_runner_lines(unstamped)
    # The first line opens the compact form, trimmed, above the summary.
    if wanted and wanted[0] == next(line for line in unstamped.split("\n") if line.strip()):
        wanted = wanted[1:]
    restored = [line.rstrip("\r") for line in compress_and_restore(text).restored.split("\n")]
    missing = missing_in_order(wanted, restored)
    if missing:
        alone = [line.rstrip("\r") for line in compress_and_restore("\n".join(wanted) + "\n").restored.split("\n")]
        assert Counter(missing) - Counter(missing_in_order(wanted, alone)) == Counter(), missing


def ci_steps_run(steps):
    """A GitHub Actions log of `steps` steps, each a group that closes; every third shows an error
    line, every fifth a failed test run; the runner's verdict closes it."""
    lines = ["Current runner version: '2.316.1'"]
    for i in range(steps):
        lines += [f"##[group]Run make step-{i}", f"make step-{i}", f"building target {i}"]
        if i % 3 == 0:
            lines.append(f"error: target {i} failed")
        if i % 5 == 0:
            lines.append("test result: FAILED. 3 passed; 1 failed")
        lines.append("##[endgroup]")
    return "\n".join(lines + ["##[error]Process completed with exit code 2.", ""])


def test_a_ci_log_of_many_steps_compresses_in_linear_time():
    # 10^5 steps at 4 n.
    assert_grows_linearly(ci_steps_run(25000), ci_steps_run(100000), brevora.compress)


def go_test_run(tests):
    """A `go test -v` run of `tests` tests in go's own layout (as the go fixtures print it): every
    seventh fails with its message, every eleventh is skipped with its reason."""
    lines = ["$ go test -v ./..."]
    for i in range(tests):
        name = f"TestCase{i:05d}"
        lines.append(f"=== RUN   {name}")
        if i % 11 == 5:
            lines += [f"    cases_test.go:{i + 10}: needs a network", f"--- SKIP: {name} (0.00s)"]
        elif i % 7 == 3:
            lines += [f"    cases_test.go:{i + 10}: Sum({i}) = {i + 1}, want {i}", f"--- FAIL: {name} (0.0{i % 10}s)"]
        else:
            lines.append(f"--- PASS: {name} (0.00s)")
    return "\n".join(lines + ["FAIL", "FAIL\texample.com/cases\t0.412s", "FAIL", ""])


def go_test_cases():
    """The go test fixtures, the go test run of the CI log fixtures, and runs cut below 2048 bytes
    (dispatched whole), above it (cut into paragraph slices) and above 1 MiB (in parallel)."""
    for name in ("rust_go/go_test_fail.log", "rust_go/go_test_pass.log", "rust_go/go_test_packages.log"):
        yield pytest.param((DATA_DIR / name).read_text(), id=name)
    jenkins = (DATA_DIR / "ci_log/jenkins_pipeline.log").read_text().split("\n")
    yield pytest.param("\n".join(jenkins[8:17]) + "\n", id="ci_log/jenkins_pipeline.log-go-test")
    # The Jenkins run with two packages tested, the first passing with a test named TestErrorPath.
    packages = (DATA_DIR / "rust_go/go_test_packages.log").read_text().split("\n")[1:-1]
    yield pytest.param("\n".join(jenkins[:9] + packages + jenkins[17:]), id="ci_log/jenkins_pipeline.log-go-packages")
    for tests, size in ((12, "below-2048"), (300, "above-2048"), (16000, "above-1MiB")):
        yield pytest.param(go_test_run(tests), id=size)


def test_the_go_runs_have_the_sizes_they_are_named_after():
    sizes = {case.id: len(case.values[0].encode()) for case in go_test_cases()}
    assert sizes["below-2048"] < SLICED_SIZE < sizes["above-2048"] and sizes["above-1MiB"] > 1024 * 1024


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("text", go_test_cases())
def test_go_test_records_count_every_result_and_keep_each_failure(text, line_end):
    restored = compress_and_restore(text.replace("\n", line_end)).restored.replace("\r\n", "\n")
    expected, _ = GO_VERDICTS(text)
    counts = sum((Counter({key: int(value) for key, value in record.items()})
                  for record in record_counts(GO_RECORD, restored)), Counter())
    assert +counts == +expected
    kept = set(restored.split("\n"))
    lines = text.split("\n")
    run = 0
    for at, line in enumerate(lines):
        if line.startswith("=== RUN   "):
            run = at
        elif line.startswith("--- FAIL: "):
            # The verdict as go wrote it, and the output of the test above it.
            assert line in kept
            assert [output for output in lines[run:at] if output not in kept] == []
    assert not any(line.startswith("--- PASS: ") for line in kept)
    # A passed test's start line goes with its verdict, wherever its name holds an error word.
    passed = {line.split()[2] for line in lines if line.startswith("--- PASS: ")}
    assert [line for line in kept if line.startswith("=== RUN   ") and line.split()[2] in passed] == []


def pytest_run(tests, verbose=True):
    """A pytest run of `tests` tests in pytest's own layout (as the pytest fixtures print it): every
    seventh fails with its report, every thirteenth errors in its fixture; verbose with a result line
    per test, or quiet with lines of marks; a short summary names each failure and error."""
    failed = [i for i in range(tests) if i % 7 == 3 and i % 13 != 5]
    errors = [i for i in range(tests) if i % 13 == 5]
    lines = [f"$ pytest {'-v' if verbose else '-q'}"]
    if verbose:
        lines += ["=" * 25 + " test session starts " + "=" * 25,
                  "platform linux -- Python 3.11.2, pytest-7.2.1, pluggy-1.0.0+repack -- /usr/bin/python3",
                  "rootdir: /tmp/app", f"collecting ... collected {tests} items", ""]
        for i in range(tests):
            outcome = "FAILED" if i in failed else "ERROR" if i in errors else "PASSED"
            lines.append(f"tests/unit/test_cases.py::test_case_{i:05d} {outcome:<8}[{100 * (i + 1) // tests:3d}%]")
    else:
        marks = "".join("F" if i in failed else "E" if i in errors else "." for i in range(tests))
        for at in range(0, tests, 64):
            lines.append(f"{marks[at:at + 64]:<65}[{100 * min(at + 64, tests) // tests:3d}%]")
    lines += ["", "=" * 30 + " ERRORS " + "=" * 30]
    for i in errors:
        lines += [f"{'_' * 20} ERROR at setup of test_case_{i:05d} {'_' * 20}", "    @pytest.fixture",
                  "    def db():", ">       raise ConnectionError('db down')", "E       ConnectionError: db down", "",
                  "tests/unit/conftest.py:4: ConnectionError"]
    lines += ["=" * 30 + " FAILURES " + "=" * 30]
    for i in failed:
        lines += [f"{'_' * 20} test_case_{i:05d} {'_' * 20}", "", f"    def test_case_{i:05d}():",
                  f">       assert compute({i}) == {i + 1}", f"E       assert {i} == {i + 1}", "",
                  f"tests/unit/test_cases.py:{i + 10}: AssertionError"]
    lines.append("=" * 25 + " short test summary info " + "=" * 25)
    lines += [f"FAILED tests/unit/test_cases.py::test_case_{i:05d} - assert {i} == {i + 1}" for i in failed]
    lines += [f"ERROR tests/unit/test_cases.py::test_case_{i:05d} - ConnectionError: db down" for i in errors]
    counts = f"{len(failed)} failed, {tests - len(failed) - len(errors)} passed, {len(errors)} errors in 1.23s"
    lines.append(f"{'=' * 20} {counts} {'=' * 20}" if verbose else counts)
    return "\n".join(lines) + "\n"


PYTEST_FIXTURES = [path.relative_to(DATA_DIR).as_posix() for path in fixture_files("pytest")] + [
    "foreign/pytest_param_ids.txt", "routing/pytest_failures.txt"]
PYTEST_SIZES = {"below 2048": 1, "above 2048": 2 * SLICED_SIZE, "above 1 MiB": (1 << 20) + 1}
PYTEST_CLOSING = re.compile(r"^(?:=+ )?((?:\d+ \w+, )*\d+ \w+) in [\d.]+s(?: \([\d:]+\))?(?: =+)?$")
PYTEST_NAMED = re.compile(r"^(?:(?P<status>FAILED|ERROR) (?P<test>\S+::.*?)(?: - |$)"
                          r"|(?P<rtest>\S+::.*?\S) +(?P<rstatus>FAILED|ERROR)(?: +\[|$)"
                          r"|\[gw\d+\] \[\s*\d+%\] (?P<xstatus>FAILED|ERROR) (?P<xtest>\S+::.*\S))")


def pytest_runs():
    """The pytest fixtures and runs written for the purpose, at each size they reach (colour codes
    not counted): whole, repeated past 2048 bytes and past 1 MiB."""
    for name in PYTEST_FIXTURES:
        text = (DATA_DIR / name).read_bytes().decode("utf-8")
        shown = len(without_colours(text))
        for size, least in PYTEST_SIZES.items():
            if size != "below 2048" or shown < SLICED_SIZE:
                yield pytest.param(text * max(1, -(-least // shown)), id=f"{name}-{size}")
    for tests, size in ((10, "below 2048"), (400, "above 2048"), (30000, "above 1 MiB")):
        for verbose in (True, False):
            yield pytest.param(pytest_run(tests, verbose), id=f"{'verbose' if verbose else 'quiet'}-{size}")


def test_the_pytest_runs_have_the_sizes_they_are_named_after():
    for case in pytest_runs():
        size = len(without_colours(case.values[0]).encode())
        assert (size < SLICED_SIZE, size > 1 << 20) == ("below" in case.id, "MiB" in case.id), case.id


def pytest_counts(counts):
    found = Counter()
    for number, word in re.findall(r"(\d+) (\w+)", counts):
        if word in PYTEST_OUTCOMES:
            found[PYTEST_OUTCOMES[word]] += int(number)
    return found


def named_tests(lines):
    """The (outcome, node id) of each failure or error that a line names, by its short summary line
    or its result line."""
    found = set()
    for line in lines:
        if match := PYTEST_NAMED.match(line.strip()):
            status = match["status"] or match["rstatus"] or match["xstatus"]
            found.add((status, (match["test"] or match["rtest"] or match["xtest"]).strip()))
    return found


# Each run gets one count line (or keeps its closing line where no plugin's count line stands for
# it), with pytest's own totals, every failed and erroring test is named in the restored text, and
# every assertion and diff line of every failure comes back as pytest wrote it, blanks and all.
@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("reading", ["bytes", "text"])
@pytest.mark.parametrize("text", pytest_runs())
def test_a_pytest_run_gets_one_count_line_and_names_every_failure(text, reading, line_end):
    if reading == "text":
        text = io.TextIOWrapper(io.BytesIO(text.encode()), encoding="utf-8").read()
    restored = compress_and_restore(text.replace("\n", line_end)).restored.replace("\r\n", "\n").split("\n")
    # The run's own lines, its colours aside.
    text = without_colours(text)
    closing = [match[1] for line in text.split("\n") if (match := PYTEST_CLOSING.match(line.strip()))]
    records = record_counts(TOTALS[0].record, "\n".join(restored))
    kept = [match[1] for line in restored if (match := PYTEST_CLOSING.match(line.strip()))]
    assert len(records) + len(kept) == len(closing)
    for record in records:
        assert +Counter({key: int(value) for key, value in record.items()}) == +pytest_counts(closing[0])
    assert named_tests(text.split("\n")) - named_tests(restored) == set()
    written, back = Counter(text.split("\n")), Counter(restored)
    assert {line: count for line, count in written.items()
            if line.startswith(("E ", ">")) and back[line] != count} == {}


def test_a_long_pytest_run_compresses_in_linear_time():
    # 10^5 results at 4 n, a seventh of them failures.
    assert_grows_linearly(pytest_run(25000), pytest_run(100000), brevora.compress)


def pytest_diff_run(failures):
    """A quiet pytest run of `failures` failures in pytest's layout (as pytest_string_diffs.log
    prints them), each comparing two texts: its report holds ten lines of diff."""
    lines = ["$ pytest -q", "F" * min(failures, 64) + " [100%]", "=" * 30 + " FAILURES " + "=" * 30]
    for i in range(failures):
        lines += [f"{'_' * 20} test_banner_{i:06d} {'_' * 20}", "", f"    def test_banner_{i:06d}():",
                  f">       assert banner({i}) == expected({i})",
                  f"E       AssertionError: assert 'line one\\nline two\\nzoom {i}' == 'line one\\nline 2\\nzoom {i}'",
                  "E         ", "E           line one", "E         - line 2", "E         ?      ^", "E         + line two",
                  "E         ?      ^^^", f"E           zoom {i}", "E         ", "E         Use -v to get more diff", "",
                  f"tests/test_tiles.py:{i + 9}: AssertionError"]
    lines += ["=" * 25 + " short test summary info " + "=" * 25]
    lines += [f"FAILED tests/test_tiles.py::test_banner_{i:06d} - AssertionError: assert..." for i in range(failures)]
    lines.append(f"{failures} failed in 12.34s")
    return "\n".join(lines) + "\n"


def test_a_run_of_failures_with_diffs_compresses_in_linear_time():
    # 10^5 failures at 4 n, each with ten lines of diff.
    assert_grows_linearly(pytest_diff_run(25000), pytest_diff_run(100000), brevora.compress)


# Terraform: a plan followed by a second plan that fails, whole, cut into paragraph slices (past
# 2048 bytes) and in parallel chunks (past 1 MiB), read as bytes and as Python text, LF and CR LF.
# Each plan gets at most one record with the counts of its "Plan:" line (the first plan one),
# every value a resource's block knows comes back, no record stands between two lines of a block,
# and the failed plan's error comes back.
TERRAFORM_PLANS = ["terraform/plan_then_failed_plan.txt"]
TERRAFORM_SIZES = {"below 2048": 1, "above 2048": 2 * SLICED_SIZE, "above 1 MiB": (1 << 20) + 1}
PLAN_COUNTS = re.compile(r"^Plan: (\d+) to add, (\d+) to change, (\d+) to destroy\.$")
PLAN_RECORD = re.compile(r"^PLAN: \+(\d+) ~(\d+) -(\d+)$")
RESOURCE_LINE = re.compile(r'^\s*(?:[-+~]|-/\+|\+/-|<=)?\s*(?:resource|data) "[^"]+" "[^"]+" \{$')
TERRAFORM_RECORD = re.compile(r"^(PLAN: |computed: \d+ attrs$|[AMDR*] \S+$)")


def terraform_runs():
    for name in TERRAFORM_PLANS:
        text = (DATA_DIR / name).read_bytes().decode("utf-8")
        for size, least in TERRAFORM_SIZES.items():
            yield pytest.param(text * max(1, -(-least // len(text))), id=f"{name}-{size}")


def test_the_terraform_runs_have_the_sizes_they_are_named_after():
    for case in terraform_runs():
        size = len(case.values[0].encode())
        assert (size < SLICED_SIZE, size > 1 << 20) == ("below" in case.id, "MiB" in case.id), case.id


def block_lines(lines):
    """The lines inside each resource block (between its opening line and the brace under it),
    stripped, block by block."""
    blocks, inside, column = [], None, 0
    for line in lines:
        if inside is None and RESOURCE_LINE.match(line):
            # The brace that closes it stands under its word "resource" or "data".
            inside, column = [], len(line) - len(line.lstrip().lstrip("-+~/<= "))
        elif inside is not None and line.strip() == "}" and len(line) - len(line.lstrip()) == column:
            blocks.append(inside)
            inside = None
        elif inside is not None and line.strip():
            inside.append(line.strip())
    return blocks


def known_value(line):
    """A block line's value as the summary may write it: alignment blanks before "=" made one."""
    return re.sub(r"\s+= ", " = ", line)


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("reading", ["bytes", "text"])
@pytest.mark.parametrize("text", terraform_runs())
def test_a_terraform_plan_gets_its_counts_once_and_keeps_every_known_value(text, reading, line_end):
    if reading == "text":
        text = io.TextIOWrapper(io.BytesIO(text.encode()), encoding="utf-8").read()
    lines = text.split("\n")
    plans = [match.groups() for line in lines if (match := PLAN_COUNTS.match(line.strip()))]
    result = compress_and_restore(text.replace("\n", line_end))
    restored = result.restored.replace("\r\n", "\n").split("\n")
    records = [match.groups() for line in restored if (match := PLAN_RECORD.match(line))]
    # A record states a plan's counts; no plan has more than one; where there is none, the counts
    # line stands as terraform wrote it.
    assert set(records) <= set(plans)
    assert len(records) <= len(plans)
    kept_counts = [match.groups() for line in restored if (match := PLAN_COUNTS.match(line.strip()))]
    assert len(records) + len(kept_counts) >= len(plans)
    # A copy of a plan seen before is a repeated block, whose lines stand as written; the first
    # plan is summarised.
    assert records[:1] == plans[:1]
    # Every value that a block knows, and no record between two lines of a block.
    restored_values = {known_value(line.strip()) for line in restored}
    blocks = block_lines(lines)
    values = {known_value(line) for block in blocks for line in block
              if "(known after apply)" not in line and line.strip("{}[](), -+~") and not line.startswith("# (")}
    assert len(blocks) >= 4 and len(values) >= 10
    assert sorted(values - restored_values) == []
    neighbours = {(a, b) for block in blocks for a, b in zip(block, block[1:])}
    stripped = [line.strip() for line in restored if line.strip()]
    between = [(stripped[i - 1], line, stripped[i + 1]) for i, line in enumerate(stripped[1:-1], 1)
               if TERRAFORM_RECORD.match(line) and (stripped[i - 1], stripped[i + 1]) in neighbours]
    assert between == []
    # The failed plan's error.
    assert "\u2502 Error: Invalid value for variable" in restored


def test_a_terraform_plan_of_two_plans_has_a_record_for_each():
    text = (DATA_DIR / "terraform/plan_then_failed_plan.txt").read_text()
    first, failed = text.split("$ terraform plan -var", 1)
    # Another plan, not a copy of the first (a repeated block would stand as written).
    second = first.replace("Plan: 4 to add", "Plan: 5 to add").replace("tile", "map").replace("50", "80")
    restored = compress_and_restore(first + second + "$ terraform plan -var" + failed).restored
    assert re.findall(r"(?m)^PLAN: .*$", restored) == ["PLAN: +4 ~0 -0", "PLAN: +5 ~0 -0"]
