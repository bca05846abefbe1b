"""Maven builds end to end: the records of each maven fixture of tests/data/maven, and the javac
errors they keep with their file, line, column and message."""
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture

RECORD = re.compile(r"^\[(?:MAVEN|JAVAC|JUNIT|JAVADOC)\] ", re.M)
JAVAC_ERROR = re.compile(r"^\[ERROR\] (?P<file>\S+\.java):\[(?P<line>\d+),(?P<col>\d+)\] (?P<msg>.+)$")

# Plain javac output is no Maven log: the maven plugin does not claim it.
MAVEN_LOGS = [path.name for path in fixture_files("maven") if not path.name.startswith("javac_")]
SMALL_LOGS = [name for name in MAVEN_LOGS if len(read_fixture(f"maven/{name}")) < 2048]


def test_the_small_logs_are_dispatched_whole():
    assert {"build_success.log", "compile_error_short.log", "dependency_downloads.log", "javadoc_site.log"} <= set(
        SMALL_LOGS
    )


@pytest.mark.parametrize("name", SMALL_LOGS)
def test_each_small_log_shrinks_to_maven_records(name):
    text = read_fixture(f"maven/{name}")
    result = compress_and_restore(text)
    assert RECORD.search(result.compressed), result.compressed
    assert re.search(r"^\[MAVEN\] BUILD (SUCCESS|FAILURE)", result.compressed, re.M)
    assert len(result.compressed) < len(text)


@pytest.mark.parametrize("name", SMALL_LOGS)
def test_javac_errors_keep_their_location_and_message(name):
    text = read_fixture(f"maven/{name}")
    result = compress_and_restore(text)
    for line in text.splitlines():
        if error := JAVAC_ERROR.match(line):
            record = f"[JAVAC] Error: {error['msg']} in {error['file']}:{error['line']}:{error['col']}"
            assert record in result.compressed and record in result.restored, line
        elif line.startswith("[ERROR]") and "COMPILATION ERROR" not in line:
            assert line.rstrip() in result.restored, line


def test_a_download_run_becomes_one_count_and_the_tree_loses_its_packaging():
    result = compress_and_restore(read_fixture("maven/dependency_downloads.log"))
    assert "[MAVEN] Resolving 6 dependencies (details suppressed)" in result.compressed
    assert "[INFO] +- com.google.guava:guava:33.0.0-jre:compile" in result.restored
    assert "Downloading from" not in result.restored
