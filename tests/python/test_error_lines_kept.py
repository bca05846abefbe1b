"""Every error line of the fixtures under tests/data comes back from compress and decompress: as it
stood, in a record naming it, or counted in a summary that stands for it by design (the tables
below). Checked for each fixture read as bytes, read as Python text (universal newlines turn a
lone "\r" into a line end) and with CR LF line ends, for runs of a folder's fixtures joined past
2048 bytes (cut into slices), and for each folder repeated past 1 MiB (parallel)."""
import fnmatch
import re
from dataclasses import dataclass

import pytest

from support import DATA_DIR, compress_and_restore, load_example_module

error_lines = load_example_module("error_lines")

# Scripts that the fixture scripts of a folder source or run; they are no tool output.
FIXTURE_MAKERS = {"vcs/transcript.sh", "vcs/make_summary_fixtures.sh"}
SLICED_SIZE = 2048
PARALLEL_SIZE = 1 << 20


@dataclass(frozen=True)
class Summarised:
    r"""Error lines of the fixtures named by `fixtures` (globs under tests/data, separated by
    blanks) that match `line` (searched in the line) stand by design (`why`) as what `remnant`
    finds in the restored text: a pattern searched line by line, in which "\g<name>" stands for
    the group of that name in the match of `line`, as literal text."""

    fixtures: str
    line: str
    remnant: str
    why: str


@dataclass(frozen=True)
class Dropped:
    """Every match of `part` in an error line of the fixtures named by `fixtures` (globs, as
    above) goes by design (`why`); the rest of the line must come back."""

    fixtures: str
    part: str
    why: str


DROPPED = [
    Dropped("db_log/redis*", r"^\d+:[A-Z] \d\d \w{3} \d{4} \d\d:\d\d:\d\d\.\d+ [.*#-] ",
            "Redis lines become records of their role, level and message, without process id and time stamp"),
    Dropped("php_ruby/*.html", r"<[^>]*>", "PHP and Ruby error pages lose their HTML tags"),
    Dropped("spring_boot/*", r"^(INFO|DEBUG) \d+ --- \[[^]]*\] ",
            "Spring Boot INFO and DEBUG lines lose their level, process id and thread"),
    Dropped("web_log/nginx_error*", r"\b\d+#\d+: \*\d+ ",
            "nginx error lines come back with \"0#0: *0\" for their process, thread and connection numbers"),
    Dropped("cloud_log/cloudwatch_tail*", r"^\d{4}/\d\d/\d\d/\[\$LATEST\]\w+ (\[[A-Z]+\]\t\S+\t[\w-]+\t)?",
            "cloud log lines come back as the messages of their records: stream, level and request id go"),
]

PYTEST_RUNS = "pytest/* ci_log/gitlab_ci.log ci_log/travis.log routing/pytest_failures.txt foreign/pytest_param_ids.txt"
PYTEST_KEEPS = ("a pytest run becomes its outcome counts, its FAILED and ERROR lines (one for each test, its "
                "short summary line where the run has one) and, of each failure's report, its \"E\" lines first, then "
                "its other assertion lines nearest the error; the other lines of its report go")
CI_SUMMARY = ("a CI log becomes a summary record counting its error lines, its notable steps and one record "
              "of its first error; the runner's other lines are counted, not kept")
WEB_SUMMARY = "a web access log becomes a summary that counts its status codes, with a line per group of errors"
JSON_MESSAGE = "a JSON log line whose message itself says \"error\", \"fatal\" or \"panic\" comes back as the message"

SUMMARISED = [
    # Test runners and build tools
    Summarised(PYTEST_RUNS,
               r"(?P<f>\d+) failed, (?P<p>\d+) passed, (?P<s>\d+) skipped, (?P<x>\d+) xfailed, (?P<e>\d+) error"
               r"(?:, \d+ rerun)? in ",
               r"^PYTEST: passed=\g<p> failed=\g<f> skipped=\g<s> errors=\g<e> xfail=\g<x> ", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^(=+ )?(?P<f>\d+) failed, (?P<p>\d+) passed in ", r"^PYTEST: passed=\g<p> failed=\g<f> ",
               PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^(=+ )?(?P<f>\d+) failed, (?P<p>\d+) passed, (?P<s>\d+) skipped in ",
               r"^PYTEST: passed=\g<p> failed=\g<f> skipped=\g<s> ", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^(=+ )?(?P<f>\d+) failed, (?P<p>\d+) passed, (?P<d>\d+) deselected, (?P<w>\d+) warnings in ",
               r"^PYTEST: passed=\g<p> failed=\g<f> skipped=0 errors=0 xfail=0 xpass=0 deselected=\g<d> warnings=\g<w>$",
               PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^(=+ )?(?P<f>\d+) failed, (?P<p>\d+) passed, (?P<s>\d+) skipped, (?P<x>\d+) xfailed in ",
               r"^PYTEST: passed=\g<p> failed=\g<f> skipped=\g<s> errors=0 xfail=\g<x> ", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^(=+ )?(?P<e>\d+) errors in ", r"^PYTEST: passed=0 failed=0 skipped=0 errors=\g<e> ",
               PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^=+ FAILURES =+$", r"^PYTEST: passed=\d+ failed=[1-9]", PYTEST_KEEPS),
    # A module that fails to import is named by its short summary line.
    Summarised(PYTEST_RUNS, r"^_+ ERROR collecting (?P<module>\S+) _+$", r"^ERROR \g<module>$", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^ImportError while importing test module '.*/(?P<module>tests/\S+\.py)'\.$",
               r"^ERROR \g<module>$", PYTEST_KEEPS),
    Summarised("pytest/pytest_collection_errors*", r"^Traceback:$", r"^ERROR tests/io/\S+\.py$", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^_+ ERROR at setup of (?P<test>\w+) _+$", r"^ERROR \S+::\g<test>\b", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^(?P<test>\S+::.*?\S)\s+(?P<status>FAILED|ERROR)(\s*$|\s+[\[(])",
               r"^\g<status> \g<test>( - |$)", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^\[gw\d+\] \[\s*\d+%\] (?P<status>FAILED|ERROR) (?P<test>\S+)$",
               r"^\g<status> \g<test>( - |$)", PYTEST_KEEPS),
    # Counted by the run's count line, or by its closing line where that stays (no count line
    # stands for it when its slice holds it alone).
    Summarised("pytest/pytest_verbose.log", r"::\S+ XFAIL\b", r"^PYTEST: .* xfail=1 |^=+ .*\b1 xfailed\b.* =+$",
               PYTEST_KEEPS),
    Summarised("pytest/pytest_xdist.log", r"^\[gw\d+\] \[\s*\d+%\] XFAIL \S+::",
               r"^PYTEST: .* xfail=1 |^=+ .*\b1 xfailed\b.* =+$", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^\S+\.py:\d+: (?P<error>\w+Error): ", r"^FAILED \S+ - \g<error>", PYTEST_KEEPS),
    Summarised(PYTEST_RUNS, r"^raise (?P<error>\w+)\(\"(?P<message>[^\"]*)\"\)", r"^E\s+\g<error>: \g<message>$",
               PYTEST_KEEPS),
    Summarised("artifact_summary/pytest_junit*.xml", r"<testsuite ",
               r"^JUNIT\|SUMMARY\|suites=1 tests=4 failures=1 errors=1 skipped=1 ",
               "a JUnit report becomes a summary record and one record per failed test"),
    Summarised("artifact_summary/pytest_junit*.xml", r"AssertionError",
               r"^!JUNIT\|FAIL\|suite=pytest test=test_cart::test_discount .*E AssertionError: 10% off should give 91",
               "a JUnit report becomes a summary record and one record per failed test with its message"),
    Summarised("foreign/pytest_junit.xml", r"AssertionError",
               r"^!JUNIT\|FAIL\|suite=pytest test=tests\.test_geo::test_parse_point\[-1, 0-expected2\] .*msg=assert ",
               "a JUnit report becomes a summary record and one record per failed test with its message"),
    Summarised("artifact_summary/pytest_junit*.xml", r"ConnectionError|failed on setup",
               r"^!JUNIT\|ERROR\|suite=pytest test=test_cart::test_checkout .*E ConnectionError: database unreachable",
               "a JUnit report becomes a summary record and one record per failed test with its message"),
    Summarised("routing/junit.xml",
               r"<testcase classname=\"(?P<class>[\w.]+)\" name=\"(?P<test>\w+)\" time=\"[\d.]+\"><failure message=\"(?P<message>[^\"&]*)\">",
               r"^!JUNIT\|FAIL\|suite=pytest test=\g<class>::\g<test> .*msg=\g<message>",
               "a JUnit report cut into slices: the slice that opens it becomes a summary record and a record of "
               "each failed test it holds"),
    Summarised("artifact_summary/gtest_report.xml", r"<testsuites? ",
               r"^JUNIT\|SUMMARY\|suites=1 tests=2 failures=1 errors=0 ",
               "a JUnit report becomes a summary record and one record per failed test"),
    Summarised("artifact_summary/gtest_report.xml", r"<failure message=|\]\]></failure>",
               r"^!JUNIT\|FAIL\|suite=Clamp test=Clamp::CutsValuesAbove .*Which is: 0 10$",
               "a JUnit report becomes a summary record and one record per failed test with its message"),
    Summarised("rust_go/go_test* ci_log/jenkins_pipeline.log", r"^--- FAIL: (?P<test>\w+) \(", r"^--- FAIL: \g<test>$",
               "a go test run becomes its pass and fail counts and the names of its failed tests"),
    Summarised("rust_go/go_test_packages.log", r"TestErrorPath|failed as wanted", r"^\[GO TEST\] 2 passed, 0 failed",
               "the lines of a test that passed, whose name and log tell of errors, are told by its package's record"),
    Summarised("ndjson/go_test*", r"\"Test\":\"(?P<test>\w+)\"", r"^  ✗ \g<test>\b",
               "go test JSON events become a line per package with its counts and a line per failed test"),
    Summarised("ndjson/go_test*", r"\"Package\":\"(?P<package>[^\"]+)\",\"(Output|Elapsed)\"",
               r"^PKG: \g<package> \| .* [1-9]\d* failed",
               "go test JSON events become a line per package with its counts and a line per failed test"),
    Summarised("nodejs/eslint* routing/eslint.txt", r"^\d+:\d+\s+error\s",
               r"^\[ESLINT\] \d+ problems \([1-9]\d* errors, \d+ warnings\)$",
               "ESLint's report shows its first five lines and counts every problem"),
    Summarised("nodejs/jest*", r"^FAIL (?P<suite>\S+)$", r"^\[JEST\] Failed suites: .*\g<suite>",
               "a Jest run becomes its counts and the names of its failed suites and tests"),
    Summarised("nodejs/jest*", r"^Test Suites: \d+ failed", r"^\[JEST\] Tests: \d+ passed, [1-9]\d* failed",
               "a Jest run becomes its counts and the names of its failed suites and tests"),
    Summarised("nodejs/vitest*", r"^Test Files\s+\d+ failed", r"^\[VITEST\] Tests: \d+ passed, [1-9]\d* failed",
               "a Vitest run becomes its counts and the names of its failed tests"),
    Summarised("nodejs/tsc*", r"^Found (?P<errors>\d+) errors?\b", r"^\[TSC\] \g<errors> errors, ",
               "TypeScript's report becomes its counts and its first diagnostics"),
    Summarised("maven/*", r"^\[INFO\] Tests run: \d+, Failures: \d+, Errors: \d+",
               r"^\[JUNIT\] Tests run: \d+, Failures: \d+, Errors: \d+, Skipped: \d+$",
               "Maven's test section becomes its totals and the list of failed tests"),
    Summarised("maven/*", r"^\[INFO\] \d+ errors?$", r"^\[JAVAC\] Error: ",
               "\"[INFO]\" lines of a javac error block go"),
    Summarised("maven/*", r"^\[INFO\] BUILD FAILURE$", r"^\[MAVEN\] BUILD FAILURE\b",
               "a Maven build's closing block becomes a one-line build summary"),
    Summarised("maven/*",
               r"^\[INFO\] (?P<tree>[\s|+\\-]+)(?P<artifact>[\w.-]+:[\w.-]+):(jar|war|pom|zip|test-jar):(?P<rest>\S+)$",
               r"^\[INFO\] \g<tree>\g<artifact>:\g<rest>$", "Maven's dependency-tree lines lose their packaging type"),
    Summarised("gcc_log/*", r"^The following tests FAILED:$", r"^\$CTEST failed:$",
               "CTest's lines become \"$CTEST\" records"),
    Summarised("gcc_log/*", r"^Errors while running CTest$", r"^\$CTEST error$",
               "CTest's lines become \"$CTEST\" records"),
    Summarised("gcc_log/*", r"^\d+/\d+ Test #(?P<n>\d+): (?P<test>\w+) \.+\**Failed\b", r"^\$CTEST fail #\g<n> \g<test>$",
               "CTest's lines become \"$CTEST\" records"),
    Summarised("gcc_log/*", r"^(?P<n>\d+) - (?P<test>\w+) \(Failed\)$", r"^\$CTEST fail \g<n> \g<test>$",
               "CTest's lines become \"$CTEST\" records"),
    Summarised("gcc_log/*", r"^\[(?P<step>\d+/\d+)\] Building (C|CXX) object (?P<target>\S+)$",
               r"^\$NINJA \g<step> (CC|CXX) \g<target>$",
               "a Ninja build step becomes a \"$NINJA\" record of its step and target"),
    Summarised("bazel/*", r"^Executed \d+ out of \d+ tests?: .* fails? ", r"^//\S+ FAILED in ",
               "a Bazel run keeps its analysis, result, verdict and error lines; its closing test count goes"),
    Summarised("android_gradle/*", r"^\d+ tests completed, \d+ failed$", r"^\S+ > \S+ FAILED$",
               "a Gradle build becomes its task counts, failed tasks, build result and diagnostics"),
    Summarised("java_stack/*", r"^Suppressed: ", r"^\[SUPPRESSED\] \d+ exceptions",
               "the \"Suppressed:\" blocks of a Java trace after the first become one counted line"),
    # Infrastructure tools
    Summarised("ansible/*", r"^failed: \[(?P<host>[^]]+)\]", r"\bfailed:\g<host>\b",
               "an ansible run becomes one line per task naming each host's outcome, and a RECAP line"),
    Summarised("ansible/*", r"^ERROR! Syntax Error while loading YAML", r"^ERROR! YAML syntax: ",
               "an ansible syntax error becomes one line with its message and place"),
    Summarised("ansible/*",
               r"^The error appears to be in '(?P<path>[^']+)': line (?P<line>\d+), column (?P<column>\d+)",
               r"@\g<path>:\g<line>:\g<column>$",
               "an ansible syntax error becomes one line with its message and place"),
    # CI logs
    Summarised("ci_log/*",
               r"^(##\[(group|error|section)\]|##teamcity\[|Finished: FAILURE|ERROR: (Job failed|script returned)"
               r"|FAIL\t)",
               r"^CI\|SUMMARY\|provider=\w+ status=failed steps=\d+ errors=[1-9]", CI_SUMMARY),
    Summarised("ci_log/gitlab_passing_run.log", r"TestFailureCount|xfailed|Failed to establish",
               r'^(CI\|STEP\|n=Executing "step_script" stage of the job script st=ok |\[GO TEST\] 2 passed, 0 failed'
               r'|PYTEST: passed=3 failed=0 skipped=0 errors=0 xfail=1 )',
               "the lines of a run that passed, whose words tell of failure without an error form, are told by "
               "the record of the step or of the tool that passed"),
    Summarised("vcs/gh/run_view.txt", r"^X \d+ tests failed",
               r"^CI\|SUMMARY\|provider=github_actions status=failed steps=\d+ errors=[1-9]", CI_SUMMARY),
    # Server, database and cloud logs
    Summarised("web_log/*", r"\t(?P<method>[A-Z]+)\t\S+\t(?P<path>/\S*)\t(?P<status>[45]\d\d)\t",
               r"^!\$W\|ANOMALY\|\g<status> \g<method> \g<path>\|", WEB_SUMMARY),
    Summarised("web_log/*", r"\"(?P<method>[A-Z]+) (?P<path>/\S*) HTTP/[\d.]+\" (?P<status>[45]\d\d)\b",
               r"^!\$W\|ANOMALY\|\g<status> \g<method> \g<path>\|", WEB_SUMMARY),
    Summarised("db_log/mongodb*",
               r"\"s\":\"(?P<severity>\w)\",\s*\"c\":\"(?P<component>\w+)\",\s*\"id\":\d+,\s*"
               r"\"ctx\":\"(?P<context>[^\"]+)\",\"msg\":\"(?P<message>[^\"]+)\"",
               r"^!?MONGO\|ctx=\g<context>\|\g<component>\|\g<severity>\|\g<message>\|.*err=",
               "MongoDB lines become records of their context, component, severity, message and error"),
    Summarised("kubernetes_docker/* cloud_log/*",
               r"\"(message|content|log_content)\": ?\"(?P<message>[^\"\\]*(?i:error|fatal|panic)[^\"\\]*)\"",
               r"^\g<message>$", JSON_MESSAGE),
    Summarised("cloud_log/*",
               r"\"httpRequest\":\{[^}]*\"remoteIp\":\"(?P<ip>[^\"]+)\",\"requestMethod\":\"(?P<method>\w+)\","
               r"\"requestUrl\":\"https?://[^/\"]+(?P<path>/[^\"]*)\",\"status\":(?P<status>[45]\d\d)\}",
               r"(?i)^INFO: \g<ip>:0 - \"\g<method> \g<path> HTTP/1\.1\" \g<status> ERR$",
               "a cloud request record becomes an access line of its client, method, path and status; a status from "
               "400 on tells of the failed request that the record's level told of"),
    Summarised("cloud_log/azure_export.csv", r",\"(?P<message>Traceback \(most recent call last\):)$",
               r"^\g<message>$", "a CSV export of a cloud log comes back as the messages of its records"),
    Summarised("cloud_log/cloudwatch_insights.txt", r"\| (?P<message>ERROR [^|]*?)\s*\|$", r"^\g<message>$",
               "a pipe table of a cloud log tool comes back as the messages of its records"),
]


def is_tool_output(path):
    """Whether a file under tests/data is a fixture: not a README, a script that made fixtures,
    git's attributes or a reviewed result (`<name>.expected`, `expected/<name>.ai`)."""
    relative = path.relative_to(DATA_DIR)
    return not (path.name in ("README.md", ".gitattributes") or path.name.startswith("make_fixtures.")
                or relative.as_posix() in FIXTURE_MAKERS or path.suffix == ".expected"
                or "expected" in relative.parts)


def fixture_names():
    """Every fixture under tests/data that is UTF-8 text, as a path relative to it."""
    names = []
    for path in sorted(DATA_DIR.rglob("*")):
        if not path.is_file() or not is_tool_output(path):
            continue
        try:
            path.read_bytes().decode("utf-8")
        except UnicodeDecodeError:
            continue
        names.append(path.relative_to(DATA_DIR).as_posix())
    return names


FIXTURES = fixture_names()


READINGS = ["as bytes", "as text", "CR LF"]


def read(name, reading="as bytes"):
    """A fixture as a user feeds it: its bytes decoded, as Python's text mode reads it, or its bytes
    with CR LF line ends."""
    if reading == "as text":
        with open(DATA_DIR / name, encoding="utf-8") as file:
            return file.read()
    text = (DATA_DIR / name).read_bytes().decode("utf-8")
    return text.replace("\r\n", "\n").replace("\n", "\r\n") if reading == "CR LF" else text


def joined(names, reading="as bytes"):
    """The fixtures one after the other, each on lines of its own."""
    line_end = "\r\n" if reading == "CR LF" else "\n"
    texts = [read(name, reading) for name in names]
    return "".join(text if text.endswith("\n") else text + line_end for text in texts)


def by_folder():
    folders = {}
    for name in FIXTURES:
        folders.setdefault(name.rsplit("/", 1)[0], []).append(name)
    return folders


FOLDERS = by_folder()


def runs_past(names, size):
    """Runs of consecutive fixtures whose joined text passes `size` bytes; the fixtures left at
    the end join the run before them (or form the one run of a small folder)."""
    runs = [[]]
    for name in names:
        if len(joined(runs[-1]).encode()) > size:
            runs.append([])
        runs[-1].append(name)
    if len(runs) > 1 and len(joined(runs[-1]).encode()) <= size:
        last = runs.pop()
        runs[-1] += last
    return [tuple(run) for run in runs]


def joined_cases():
    """Each run of a folder's fixtures past 2048 bytes, and the whole folder where it holds
    several such runs (a slice may then hold lines of different tools)."""
    cases = []
    for names in FOLDERS.values():
        runs = runs_past(names, SLICED_SIZE)
        cases += runs + ([tuple(names)] if len(runs) > 1 else [])
    return cases


def case_id(names):
    return names[0] if len(names) == 1 else f"{names[0]}..{names[-1].rsplit('/', 1)[1]}"


def past(text, size):
    """The text, repeated as often as it takes to pass `size` bytes."""
    length = max(len(text.encode()), 1)
    return text * (size // length + 1)


def rules_for(names, table):
    return [rule for rule in table
            if any(fnmatch.fnmatch(name, glob) for name in names for glob in rule.fixtures.split())]


def remnant_pattern(rule, match):
    return re.sub(r"\\g<(\w+)>", lambda group: re.escape(match.group(group.group(1))), rule.remnant)


def unexplained_losses(names, text):
    """The error lines of `text` that the restored text neither keeps nor stands for by design,
    each with what is missing."""
    # CR LF line ends need not come back: the restored text is read with "\r\n" as "\n".
    restored = compress_and_restore(text).restored.replace("\r\n", "\n")
    dropped = rules_for(names, DROPPED)
    summarised = rules_for(names, SUMMARISED)
    losses = []
    for line in dict.fromkeys(error_lines.error_lines(text)):
        line = error_lines.without_time_stamp(line)
        for rule in dropped:
            line = re.sub(rule.part, "", line).strip()
        if not error_lines.error_lines(line) or error_lines.is_kept(line, restored):
            continue
        remnants = [remnant_pattern(rule, match) for rule in summarised if (match := re.search(rule.line, line))]
        if remnants and all(re.search(remnant, restored, re.MULTILINE) for remnant in remnants):
            continue
        losses.append(line if not remnants else f"{line}  (restored text lacks {remnants})")
    return losses


@pytest.mark.parametrize("text, lines", [
    ("built\n\x1b[1;31merror\x1b[0m: no space left\r\nall good\n", ["error: no space left"]),
    ("  10%\r 50%\rdownload FAILED  \n", ["download FAILED"]),
    ("Failed: 3\rall passed\n", []),
    ("Traceback (most recent call last):\n  raise Panic()\nfatal: no\nPANICKED\nException\n", [
        "Traceback (most recent call last):", "raise Panic()", "fatal: no", "PANICKED", "Exception"]),
])
def test_error_lines_are_the_visible_lines_with_an_error_word(text, lines):
    assert error_lines.error_lines(text) == lines


@pytest.mark.parametrize("line, restored, kept", [
    ("src/a.c:3:5: error: 'x' undeclared", "make\nsrc/a.c:3:5: error: 'x' undeclared\n", True),
    ("src/a.c:3:5: error: 'x' undeclared", "$GCC src/a.c:3:5 error 'x' undeclared\n", True),
    ("2024-05-01T10:00:02.1234567Z ERROR disk full", "[T] ERROR disk full\n", True),
    ("2024-05-01 10:00:02.123 UTC [42] FATAL:  no database", "[!PG] pid=42 FATAL: no database\n", True),
    ("--- FAIL: TestSum (0.00s)", "--- FAIL: TestSum\n", False),
    ("[42] FATAL: no database", "[!PG] FATAL: no database\n", False),
    ("ERROR disk full on volume data", "ERROR disk full\non volume data\n", False),
    ("2 failed, 1 passed in 0.02s", "PYTEST: passed=1 failed=2\n", False),
    ("unit_fail FAILED", "unit_fail\n", False),
])
def test_a_line_is_kept_when_one_restored_line_names_all_of_it(line, restored, kept):
    assert error_lines.is_kept(line, restored) is kept


@pytest.mark.parametrize("name", FIXTURES)
@pytest.mark.parametrize("reading", READINGS)
def test_each_fixture_keeps_its_error_lines(name, reading):
    assert unexplained_losses([name], read(name, reading)) == []


@pytest.mark.parametrize("names", joined_cases(), ids=case_id)
@pytest.mark.parametrize("reading", READINGS)
def test_fixtures_joined_past_2048_bytes_keep_their_error_lines(names, reading):
    assert unexplained_losses(names, past(joined(names, reading), SLICED_SIZE)) == []


@pytest.mark.parametrize("folder", FOLDERS)
@pytest.mark.parametrize("reading", READINGS)
def test_folders_repeated_past_1_mib_keep_their_error_lines(folder, reading):
    names = FOLDERS[folder]
    assert unexplained_losses(names, past(joined(names, reading), PARALLEL_SIZE)) == []
