"""Node.js error output end to end: the "$ND|" records of each fixture of tests/data/node_error, the
error lines and frames decompress writes back, and a stack that comes back byte for byte."""
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture

FIXTURES = [path.name for path in fixture_files("node_error")]
ERROR_LINE = re.compile(r"^(?:\(node:\d+\)\s*)?(?P<line>[A-Z]\w*(?:Error|Exception|Warning): .*)$")
FRAME = re.compile(r"^\s*at \S+ \((?:[A-Za-z]:\\?)?[^:]+(?::\d+:\d+)?\)$", re.M)


# A stack with fewer than two frames in script files goes to the Node.js tool-chain plugin.
OTHER_PLUGIN = {"unhandled_rejection.log"}


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_becomes_records_that_restore(name):
    text = read_fixture(f"node_error/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    if name in OTHER_PLUGIN:
        assert "$ND|" not in result.compressed
    else:
        assert "$ND|EX|" in result.compressed
        assert ("$ND|FL|" in result.compressed) == bool(FRAME.search(text))
        assert len(result.compressed) < len(text)
    for line in text.splitlines():
        if error := ERROR_LINE.match(line):  # every error line with its message, without "(node:N) "
            assert f"\n{error['line']}\n" in "\n" + result.restored, line
        elif not line.startswith("(node:"):
            assert line in result.restored, line
    assert "$ND|" not in result.restored and "$P" not in result.restored


def test_a_stack_comes_back_byte_for_byte():
    text = (
        "TypeError: x is not a function\n"
        "    at Object.<anonymous> (/home/dev/projects/shop/index.js:10:5)\n"
        "    at Module._compile (node:internal/modules/cjs/loader:1521:14)\n"
        "  at foo (<anonymous>)\n"
        "at run (/home/dev/projects/shop/lib/run.js:3:9)\n"
    )
    result = compress_and_restore(text)
    assert "$ND|FL|4|Object.<anonymous>|" in result.compressed
    assert "$ND|FL|\"  \"|foo|<anonymous>\n" in result.compressed
    assert result.restored == text
