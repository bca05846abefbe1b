"""webpack and Vite bundler output end to end: the folded records of each fixture of
tests/data/webpack_vite, the error lines they keep, and content hashes that come back from the
dictionary."""
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture

FIXTURES = [path.name for path in fixture_files("webpack_vite")]
RECORD = re.compile(r"^\[(?:FRONTEND_ASSETS: \d+ items, [\d.]+ KiB total|MODULES\] \d+ |HMR\] \d+ modules updated|BUILD_SUMMARY\] )", re.M)


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_shrinks_to_records(name):
    text = read_fixture(f"webpack_vite/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert RECORD.search(result.compressed), result.compressed
    assert len(result.compressed) < len(text)


@pytest.mark.parametrize("name", FIXTURES)
def test_error_and_warning_lines_come_back(name):
    text = read_fixture(f"webpack_vite/{name}")
    result = compress_and_restore(text)
    for line in text.splitlines():
        if re.search(r"ERROR in|Module not found|[Ee]rror:|warning:|WARNING in", line):
            assert line in result.restored.splitlines(), line
    assert "$M" not in result.restored and "$P" not in result.restored


def test_folds_count_assets_updates_and_modules():
    vite = compress_and_restore(read_fixture("webpack_vite/vite_build.log")).compressed
    assert "[FRONTEND_ASSETS: 3 items, 144.8 KiB total]" in vite
    hmr = compress_and_restore(read_fixture("webpack_vite/vite_dev_hmr.log")).compressed
    assert "[HMR] 3 modules updated" in hmr
    webpack = compress_and_restore(read_fixture("webpack_vite/webpack4_build.log")).compressed
    assert "[FRONTEND_ASSETS: 4 items, 2061.9 KiB total]" in webpack
    assert "[MODULES] 6 modules built]" in webpack
    assert webpack.rstrip().endswith("[BUILD_SUMMARY] 1 errors, 1 warnings")
    assert "Version: webpack" not in webpack and "Built at:" not in webpack


def test_content_hashes_become_references_and_come_back():
    text = read_fixture("webpack_vite/webpack4_build.log")
    result = compress_and_restore(text)
    entry = "Entrypoint main = vendor.9d8c7b6a5f4e3d2c1b0a.js main.3f2a9c1be07d4a6f8e21.js"
    assert "9d8c7b6a5f4e3d2c1b0a" not in result.compressed
    assert re.search(r"^Entrypoint main = vendor\.\$M\d+\.js main\.\$M\d+\.js$", result.compressed, re.M), result.compressed
    assert entry in result.restored.splitlines()
