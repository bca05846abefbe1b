"""Bazel output end to end: build and test logs of tests/data/bazel shrink to their informative
lines with every error and failure line kept; version, query, sync and clean output names none of
the plugin's keywords and passes through the other plugins."""
import pytest

from support import compress_and_restore, read_fixture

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
