"""C# compiler errors and .NET stack frames end to end: each fixture of tests/data/dotnet keeps its
errors with file, line, column, code and message, and its frames with method and location."""
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture

FIXTURES = [path.name for path in fixture_files("dotnet")]
CS_ERROR = re.compile(r"^(?P<file>.*)\((?P<line>\d+),(?P<col>\d+)\):\s+error\s+(?P<code>CS\d+):\s+(?P<msg>.*)$")
FRAME = re.compile(r"^\s*at (?P<method>[\w.<>]+)\(.*\)(?: in (?P<file>.*):line (?P<line>\d+))?$")


@pytest.mark.parametrize("name", FIXTURES)
def test_errors_and_frames_keep_their_location(name):
    text = read_fixture(f"dotnet/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    for line in text.splitlines():
        if error := CS_ERROR.match(line):
            canonical = f"{error['file']}({error['line']},{error['col']}): error {error['code']}: {error['msg']}"
            assert canonical.rsplit("/", 1)[-1] in result.compressed, line
            assert canonical in result.restored, line
        elif frame := FRAME.match(line):
            assert frame["method"] in result.restored, line
            if frame["file"]:
                assert f"{frame['file']}:line {frame['line']}" in result.restored, line


def test_frames_lose_their_argument_lists():
    result = compress_and_restore(read_fixture("dotnet/unhandled_exception.log"))
    assert "  at Shop.Checkout.CartService.Total(...) in /home/dev/Shop/src/Shop/CartService.cs:line 42" in result.restored
    assert "Cart cart, Int32 price" not in result.restored
