"""The records that the README names are the ones the plugins write: for each record kind it names,
a fixture whose restored text holds such a record, in the form the README gives it (its "N" a
number, its "…" any text)."""
import re
from pathlib import Path

import pytest

from support import compress_and_restore, read_fixture

README = Path(__file__).resolve().parents[2] / "README.md"

# The record kind as the README writes it, and a fixture that produces it.
RECORDS = [
    ('"[JAVAC] Warning: …"', "maven/test_failure.log"),
    ('"[JAVAC] Error: …"', "maven/compile_error_short.log"),
    ('"[INFO] 1 error"', "maven/compile_error_two_files.log"),
    ('"[JUNIT] Tests run: …"', "maven/build_success.log"),
    ('"[MAVEN] BUILD …"', "maven/compile_error_two_files.log"),
    ('"[JAVADOC] Generating HTML documentation (N lines suppressed)"', "maven/javadoc_site.log"),
    ('"[ESLINT] N problems (…)"', "nodejs/eslint_stylish.log"),
    ('"[JEST] Tests: …"', "nodejs/jest_fail.log"),
    ('"[VITEST] Tests: …"', "nodejs/vitest_run.log"),
    ('"[TSC] N errors, N warnings"', "nodejs/tsc_related.log"),
    ('"[PNPM] install deprecated=N …"', "nodejs/pnpm_install.log"),
    ('"[YARN] install warnings=N steps=N"', "nodejs/yarn_install.log"),
    ('"added N packages in Ns"', "nodejs/npm_install.log"),
    ('"PYTEST: passed=N failed=N skipped=N errors=N xfail=N xpass=N"', "pytest/pytest_verbose.log"),
    ("`CI|SUMMARY|`", "ci_log/jenkins_pipeline.log"),
    ("`CI|STEP|`", "ci_log/jenkins_pipeline.log"),
    ("`!CI|ERROR|`", "ci_log/jenkins_pipeline.log"),
]


def readme_text():
    """The README with its lines joined: a name may be broken across lines."""
    return " ".join(README.read_text(encoding="utf-8").split())


def record_pattern(named):
    """A line that starts as the README writes the record: "N" a number, "…" any text, a name in
    backticks a prefix."""
    quoted = named[1:-1]
    pattern = re.escape(quoted).replace("…", ".*")
    pattern = re.sub(r"\bN(?=s\b|\b)", r"\\d+", pattern)
    return re.compile(f"^{pattern}" + ("" if named.startswith("`") or quoted.endswith("…") else "$"))


def test_the_patterns_read_the_readmes_forms():
    assert record_pattern('"[TSC] N errors, N warnings"').match("[TSC] 3 errors, 0 warnings")
    assert not record_pattern('"[TSC] N errors, N warnings"').match("[TSC] 3 errors, 0 warnings, 1 more")
    assert record_pattern('"added N packages in Ns"').match("added 3 packages in 2s")
    assert record_pattern('"[JAVAC] Error: …"').match("[JAVAC] Error: cannot find symbol in A.java:1:2")
    assert record_pattern("`CI|STEP|`").match("CI|STEP|n=Test st=failed l=10 e=4 w=0")


@pytest.mark.parametrize("named, fixture", RECORDS, ids=[named for named, _ in RECORDS])
def test_a_record_the_readme_names_comes_from_a_fixture(named, fixture):
    assert named in readme_text()
    pattern = record_pattern(named)
    restored = compress_and_restore(read_fixture(fixture)).restored.replace("\r\n", "\n")
    assert any(pattern.match(line) for line in restored.split("\n")), restored
