"""protoc output end to end: a run with diagnostics shrinks to its command, count line and
diagnostics, with every error kept; lines the compiler did not write stay as written; grep's hits
in .proto files are no diagnostics and cost their output no line."""
import re

import pytest

from pasted_tool_lines import losses, lost_lines, windows
from support import compress_and_restore, read_fixture, tidied_lines

DIAGNOSTIC = re.compile(r"^(\S+\.proto):(\d+):\d+: (?:warning: )?(.+)$")


def as_fed(text, line_end, copies):
    """The text with `line_end` line ends, `copies` times over, the copies apart by a blank line:
    one copy stays below 2048 bytes, 8 go above it (paragraph slices), 2000 above 1 MiB."""
    return "\n\n".join([text.rstrip("\n")] * copies).replace("\n", line_end) + line_end


@pytest.mark.parametrize("copies", [1, 8, 2000])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
def test_a_run_with_errors_is_compacted_and_keeps_every_error(line_end, copies):
    text = as_fed(read_fixture("protobuf/errors_and_warning.txt"), line_end, copies)
    result = compress_and_restore(text)
    assert len(result.compressed) < len(text)
    assert "PROTOC: 2 errors, 7 warnings" in result.restored
    restored = result.restored.splitlines()
    for file, line, message in {DIAGNOSTIC.match(l).groups() for l in text.splitlines() if DIAGNOSTIC.match(l)}:
        if "unused" not in message:
            assert f"error {file}:{line}: {message}" in restored


@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
def test_grep_hits_in_a_proto_file_lose_no_line_and_make_no_error(line_end):
    text = read_fixture("foreign/grep_rn_proto.txt").replace("\n", line_end)
    result = compress_and_restore(text)
    assert "PROTOC" not in result.compressed
    assert not any(line.startswith("error ") for line in result.compressed.splitlines())
    assert tidied_lines(result.restored) == tidied_lines(text)


HOST = ("$ make schema\nmkdir -p gen\n    copying templates\ncp: cannot stat 'tmpl/*.go': No such file or directory\n"
        "make: *** [Makefile:4: gen] Error 1\n")


@pytest.mark.parametrize("pasted", [
    "$ protoc --cpp_out=out syntax.proto\nsyntax.proto:5:3: Expected \";\".",
    "carrier.proto:3:1: warning: Import money.proto is unused.\ninvoice.proto:4:3: \"Customer\" is not defined.",
    "$ protoc --version\nlibprotoc 3.21.12",
])
def test_compiler_lines_pasted_into_other_output_cost_it_no_line(pasted):
    lines = HOST.splitlines(keepends=True)
    text = "".join(lines[:2]) + pasted + "\n" + "".join(lines[2:])
    restored = compress_and_restore(text).restored.splitlines()
    for line in HOST.splitlines():
        assert line in restored, line


@pytest.mark.parametrize("piece", windows("protobuf"))
def test_windows_of_the_compilers_lines_cost_real_outputs_no_line(piece):
    assert losses(piece) == {}


@pytest.mark.parametrize("apart", [1, 3, 6, 12])
@pytest.mark.parametrize("opener, closer", [
    ("$ protoc --cpp_out=out syntax.proto", "syntax.proto:5:3: Expected \";\"."),
    ("$ protoc --version", "libprotoc 3.21.12"),
    ("item.proto:3:1: warning: Import money.proto is unused.", "invoice.proto:4:3: \"Customer\" is not defined."),
], ids=["run", "version", "diagnostics"])
def test_the_compilers_lines_apart_cost_real_outputs_no_line(opener, closer, apart):
    assert losses(opener, apart=apart, closer=closer) == {}


SEED = read_fixture("foreign/make_seed_gen.txt")
ECHO = "protoc -I proto --python_out=gen proto/orders.proto\n"


@pytest.mark.parametrize("run", [
    # The compiler's error right under make's echo of its command.
    "".join(line + "\n" for line in read_fixture("protobuf/syntax_error.txt").splitlines()[1:]),
    # Its version, typed at a prompt: a run without diagnostics.
    read_fixture("protobuf/version.txt"),
], ids=["errors", "version"])
def test_makes_echo_of_the_command_and_another_generators_lines_stay(run):
    # make runs a script whose "Generated ..." lines are its own, then echoes protoc's command.
    text = SEED.replace(ECHO, ECHO + run)
    result = compress_and_restore(text)
    assert lost_lines(SEED, text) == []
    assert ECHO.strip() in result.compressed.splitlines()
    assert "Generated fixtures/orders.json" in result.compressed.splitlines()
    assert "GENERATED:" not in result.compressed
    # The command typed at a prompt is the compiler's: it goes, its version line stays as the record.
    assert "$ protoc --version" not in result.compressed

