"""Node.js tool-chain output end to end: the records of each fixture of tests/data/nodejs, and the
error lines they keep (TypeScript and ESLint samples, failed suites and tests with their failure
blocks, webpack's "ERROR in" lines), which come back with their paths after decompress."""
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture
from test_claim_width import head_below, with_line
from test_summariser_claims import lost_lines_in

FIXTURES = [path.name for path in fixture_files("nodejs")]
RECORD = re.compile(r"^(?:\[(?:PNPM|YARN|NPM|TSC|ESLINT|WEBPACK|JEST|VITEST)\] |added \d+ packages in )", re.M)
ESCAPE = re.compile(r"\x1b\[[0-9;]*m")


def kept_lines(text):
    """The lines of a fixture that the compacted text keeps as they stand."""
    lines = ESCAPE.sub("", text).splitlines()
    kept = [line for line in lines if " - error TS" in line][:5]
    kept += [line for line in lines if line.startswith("ERROR in ") or line.startswith("Module not found:")]
    block = False
    for line in lines:
        if line.startswith("FAIL ") or line.startswith(" FAIL  "):
            block = True
        elif line.startswith(("Test Suites:", " Test Files")):
            block = False
        elif block and not line.startswith("PASS ") and line.strip():
            kept.append(line)
    if "✖" in text:  # ESLint: the first file line and the first four problems
        kept += [line for line in lines if line.startswith("/") or re.match(r"^\s+\d+:\d+ ", line)][:5]
    return kept


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_shrinks_to_records(name):
    text = read_fixture(f"nodejs/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert RECORD.search(result.compressed), result.compressed
    assert len(result.compressed) < len(text)


@pytest.mark.parametrize("name", FIXTURES)
def test_error_lines_come_back_with_their_locations(name):
    result = compress_and_restore(read_fixture(f"nodejs/{name}"))
    for line in kept_lines(read_fixture(f"nodejs/{name}")):
        assert line in result.restored.splitlines(), line
    assert "$P" not in result.restored


def test_failed_suites_and_tests_are_named():
    jest = compress_and_restore(read_fixture("nodejs/jest_fail.log")).compressed
    assert "[JEST] Tests: 3 passed, 1 failed, 0 skipped (4 total, " in jest
    assert "[JEST] Failed suites: __tests__/discount.test.js (see details below)" in jest
    vitest = compress_and_restore(read_fixture("nodejs/vitest_run.log")).compressed
    assert "[VITEST] Tests: 3 passed, 1 failed, 1 skipped (5 total, 412ms)" in vitest
    assert "[VITEST] Failed: src/discount.test.ts > discount > rounds half a cent up (see details below)" in vitest


def test_a_typescript_run_keeps_the_first_lines_of_its_diagnostics_and_its_table_of_files():
    restored = compress_and_restore(read_fixture("nodejs/tsc_related.log")).restored.splitlines()
    assert restored == [
        "$ tsc -p . --pretty",
        "[TSC] 3 errors, 0 warnings",
        "src/cart.ts:4:31 - error TS2322: Type '{ sku: string; cents: string; }[]' is not assignable to type 'Item[]'.",
        "src/cart.ts:7:49 - error TS2339: Property 'price' does not exist on type 'Item'.",
        "src/checkout.ts:3:39 - error TS2554: Expected 1 arguments, but got 2.",
        "",
        "Errors  Files",
        "     2  src/cart.ts:4",
        "     1  src/checkout.ts:3",
    ]


def test_paths_in_webpack_errors_become_references_and_come_back():
    text = read_fixture("nodejs/webpack_error.log")
    result = compress_and_restore(text)
    assert "/tmp/shopfront/bundle/src" not in result.compressed
    assert re.search(r"Can't resolve './tax' in '\$P\d+/src'", result.compressed), result.compressed
    assert "Module not found: Error: Can't resolve './tax' in '/tmp/shopfront/bundle/src'" in result.restored


def fixture_window(name, rows):
    lines = read_fixture(f"nodejs/{name}").splitlines()
    return "\n".join(lines[row] for row in rows)


# Windows of ESLint's and webpack's lines put into real outputs of other tools: every host line
# comes back. An ESLint report took du's sizes after it as problems of its own, as it takes only
# lines in ESLint's forms now; the check-mark lines of hosting CLIs stay after either report.
@pytest.mark.parametrize("host, window", [
    ("routing/du_h.txt", fixture_window("eslint_stylish.log", [0, 2, 3, 4])),
    ("vcs/az/pipelines_list.txt", fixture_window("eslint_stylish.log", [2, 3, 4, 5])),
    ("vcs/bitbucket/pr_create.txt", fixture_window("webpack_build.log", range(1, 8))),
    ("vcs/gh/run_view.txt", fixture_window("eslint_stylish.log", [2, 3, 4, 5])),
    ("vcs/gh/run_view.txt", fixture_window("webpack_build.log", range(1, 8))),
], ids=["du, eslint", "az pipelines, eslint", "bitbucket pr, webpack", "gh run, eslint", "gh run, webpack"])
def test_a_window_of_a_tools_report_costs_the_host_nothing(host, window):
    text = head_below(read_fixture(host), 1800)
    assert lost_lines_in(text, with_line(text, window)) == []
