"""Gradle and Android builds end to end: the digest of a task log, folded resource warnings and
environment dumps, and the failure lines every fixture of tests/data/android_gradle keeps."""
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture

FIXTURES = [path.name for path in fixture_files("android_gradle")]
FAILURE_LINE = re.compile(r"error:|FAILED|Execution failed|What went wrong|AssertionError|BUILD FAILED")


@pytest.mark.parametrize("name", FIXTURES)
def test_failure_lines_survive(name):
    text = read_fixture(f"android_gradle/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    for line in text.splitlines():
        if FAILURE_LINE.search(line):
            assert line.strip() in result.restored, line


def test_a_task_log_becomes_a_digest():
    text = read_fixture("android_gradle/android_build_failure.log")
    result = compress_and_restore(text)
    assert "[GRADLE] tasks=27 executed=11 up_to_date=14 from_cache=2 no_source=1 failed=1" in result.compressed
    assert "> Task :app:preBuild UP-TO-DATE" not in result.restored
    assert result.restored.count("> Task :app:testDebugUnitTest FAILED") == 1
    # What went wrong, as Gradle states it behind "> ", stays with the digest.
    assert ("> There were failing tests. See the report at: "
            "file:///home/dev/Notes/app/build/reports/tests/testDebugUnitTest/index.html") in result.restored.splitlines()
    assert len(result.compressed) < len(text) * 0.55
    # A Kotlin warning and the count of the tests run are no task lines: they stay.
    assert "Variable 'stale' is never used" in result.restored
    assert "12 tests completed, 1 failed" in result.restored


def test_a_plain_console_log_without_task_headers_stays():
    text = read_fixture("android_gradle/gradle_compile_error.log")
    assert compress_and_restore(text).restored == text
