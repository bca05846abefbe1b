"""C and C++ build logs end to end: the gcc_log records of each fixture of tests/data/gcc_log, the
error lines they keep, and the paths that decompress restores."""
import re

import pytest

from pasted_tool_lines import losses, windows
from support import compress_and_restore, fixture_files, read_fixture

RECORD = re.compile(
    r"^(?:.*\$(?:GCC|NINJA|CTEST|CMAKE|LD|MAKE|SKIP) |\$(?:FUNC|ASM|RELOC|OBJ|SECTION|NM|SIZE|AR_CREATE|AR) |\[DIAG\] |\[SUMMARY\] )",
    re.M,
)
DIAGNOSTIC = re.compile(r"^(?P<file>[^:\s]+):(?P<line>\d+):(?P<col>\d+): (?P<lvl>fatal error|error): (?P<msg>.*)$")
UNDEFINED = re.compile(r"^(?P<file>[^:\s]+):\((?P<offset>[^)]+)\): undefined reference to `(?P<sym>[^']+)'$")

# Fixtures that compress without gcc_log's records: CTest's listing scores 0.4 for gcc_log and its
# paths win the path plugin; clang prints its source excerpts without the "|" gutter that gcc's
# records count, so its compacted log does not come out shorter and the input stays; a build whose
# rules print only "  CC       util/strings.o" names no compiler, and its paths win.
WITHOUT_RECORDS = {"ctest.log", "clang_diagnostics.log", "make_silent_rules.log"}

FIXTURES = [path.name for path in fixture_files("gcc_log")]
# A shell transcript long enough to be cut into paragraph slices.
SLICED = {"binutils_transcript.log"}


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_shrinks_to_gcc_log_records(name):
    text = read_fixture(f"gcc_log/{name}")
    assert (len(text) < 2048) == (name not in SLICED)  # dispatched whole, or cut into slices
    result = compress_and_restore(text)
    if name in WITHOUT_RECORDS:
        assert not RECORD.search(result.compressed)
    else:
        assert RECORD.search(result.compressed), result.compressed
        assert len(result.compressed) < len(text)


@pytest.mark.parametrize("name", FIXTURES)
def test_error_lines_keep_their_file_line_and_message(name):
    text = read_fixture(f"gcc_log/{name}")
    result = compress_and_restore(text)
    for line in text.splitlines():
        if diagnostic := DIAGNOSTIC.match(line):
            place = f"{diagnostic['line']}:{diagnostic['col']}"
            assert f"{diagnostic['file']}:{place}" in result.restored, line
            assert place in result.compressed and diagnostic["msg"] in result.compressed, line
            assert diagnostic["file"].rsplit("/", 1)[-1] in result.compressed, line
            assert diagnostic["msg"] in result.restored, line
        elif undefined := UNDEFINED.match(line):
            for part in ("file", "offset", "sym"):
                assert undefined[part] in result.compressed and undefined[part] in result.restored, line
        elif "error:" in line or "undefined reference" in line:
            assert line in result.compressed and line in result.restored, line


def test_records_restore_their_paths():
    text = read_fixture("gcc_log/make_k_j4.log")
    result = compress_and_restore(text)
    assert "make[1] $MAKE 1 Entering " in result.restored
    assert "/tmp/widget-engine/src/net" in result.restored
    assert "$P" not in result.restored


def test_a_legend_of_relative_paths_restores():
    text = (
        "make[1]: Entering directory '/home/dev/widget-engine'\n"
        "gcc -I/home/dev/widget-engine/include -c src/widget/core/parser.c\n"
        "compiled files:\n"
        "linking widget:\n"
        "src/widget/core/parser.c\n"
        "src/widget/core/lexer.c\n"
        "src/widget/core/tokens.c\n"
        "src/widget/net/socket.c\n"
        "src/widget/net/buffer.c\n"
    )
    result = compress_and_restore(text)
    assert re.search(r"^paths: \$P\d+=src/widget$", result.compressed, re.M), result.compressed
    assert re.search(r"^\$P\d+/core/lexer\.c$", result.compressed, re.M), result.compressed
    for path in ("src/widget/core/lexer.c", "src/widget/net/buffer.c", "-I/home/dev/widget-engine/include"):
        assert path in result.restored
    assert "$P" not in result.restored


def test_crlf_logs_compress_like_lf_logs():
    text = read_fixture("gcc_log/gcc_warnings.log")
    assert compress_and_restore(text.replace("\n", "\r\n")).compressed == compress_and_restore(text).compressed


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize(
    "text",
    [
        pytest.param(read_fixture("rust_go/rust_panic_backtrace.log"), id="Rust panic"),
        pytest.param("Steps:\n 1: build\n 2: test\n 3: deploy\n", id="numbered list"),
    ],
)
def test_numbered_lines_are_no_disassembly(text, line_end):
    result = compress_and_restore(text.replace("\n", line_end))
    assert "$ASM" not in result.compressed
    restored = result.restored.replace("\r\n", "\n")
    for line in text.splitlines():
        assert line in restored, line


def test_cmake_lines_behind_an_editor_prefix_become_records():
    plain = compress_and_restore(read_fixture("gcc_log/cmake_configure.log")).compressed
    prefixed = compress_and_restore(read_fixture("gcc_log/cmake_configure_editor.log")).compressed
    assert "\n$CMAKE configured\n" in prefixed
    # The same configure step into another build directory: the same records.
    expected = [line.replace("/build", "/build-editor") for line in plain.splitlines() if line.startswith("$CMAKE ")]
    assert [line for line in prefixed.splitlines() if line.startswith("$CMAKE ")] == expected


# The rows of the transcript's nm and size listings: what their records stand for.
LISTING_ROW = re.compile(r"^(?:[0-9a-f]{16} [A-Za-z] \S+|shape\d+\.o:|\s+text\s+data\s.*|\s*\d+(?:\s+\d+){3}\s+[0-9a-f]+\s+\S+)$")
CLOUD_RECORD = (
    '{"insertId":"1a2b3c4d5f","jsonPayload":{"message":"payment declined for order 4242","orderId":4242},'
    '"logName":"projects/shop-prod/logs/run.googleapis.com%2Fstderr","severity":"ERROR",'
    '"timestamp":"2024-05-01T10:00:02.551Z"}'
)


def transcript_cases():
    """The nm, size, ar tv and ldd transcript as it is, and with a cloud log record put in before
    each line (which moves the cuts between its slices), with LF and CR LF line ends."""
    lines = read_fixture("gcc_log/binutils_transcript.log").split("\n")
    for at in range(0, len(lines), 3):
        yield pytest.param("\n".join(lines[:at] + [CLOUD_RECORD] + lines[at:]), id=f"record-before-line-{at}")
    yield pytest.param("\n".join(lines), id="alone")
    yield pytest.param("\r\n".join(lines), id="alone-CRLF")


@pytest.mark.parametrize("text", transcript_cases())
def test_a_transcript_keeps_every_line_beside_its_listings(text):
    restored = set(compress_and_restore(text).restored.replace("\r\n", "\n").split("\n"))
    others = [line for line in text.replace("\r\n", "\n").split("\n") if line.strip() and not LISTING_ROW.match(line)]
    assert any(line.startswith("$ ldd ") for line in others)
    assert [line for line in others if line not in restored] == []


@pytest.mark.parametrize("piece", windows("gcc_log", most=200))
def test_windows_of_build_tool_lines_cost_real_outputs_no_line(piece):
    assert losses(piece, "gcc_log/*") == {}


@pytest.mark.parametrize("apart", [1, 3, 6, 12])
@pytest.mark.parametrize("opener, closer", [
    ("src/core/parser.c:5:9: warning: unused variable 'tmp' [-Wunused-variable]", "    5 |     int tmp;"),
    ("Disassembly of section .text:", "  11:\tc3                   \tret"),
    ("   0:\tc7 05 00 00 00 00 78 \tmovl   $0x12345678,0x0(%rip)        # a <reset_ledger+0xa>", "   7:\t56 34 12 "),
    ("make[1]: Entering directory '/tmp/widget-legend/lib'", "make[1]: Leaving directory '/tmp/widget-legend/lib'"),
], ids=["excerpt", "disassembly", "continued instruction", "make directory"])
def test_an_opener_and_its_closer_apart_cost_real_outputs_no_line(opener, closer, apart):
    assert losses(opener, "gcc_log/*", apart, closer) == {}


# A source line or a caret line of gcc's excerpt under a diagnostic.
EXCERPT = re.compile(r"^ {4}\d+ \| |^ {6}\| +[~^]", re.M)


def test_a_file_named_after_a_severity_word_is_a_place():
    # gcc 12 on errors.c, warnings.c and notes.c: each diagnostic becomes a record, its excerpt a count.
    text = read_fixture("gcc_log/gcc_severity_file_names.log")
    compressed = compress_and_restore(text).compressed
    assert len(EXCERPT.findall(text)) == 10 and EXCERPT.findall(compressed) == []
    assert [line.split()[1] for line in compressed.splitlines() if line.startswith("$GCC ")] == [
        "errors.c:4:14", "errors.c:3:9", "warnings.c:3:17", "warnings.c:2:9", "notes.c:2:9"]
    assert compressed.count("[DIAG] ") == 5


# A line of an objdump listing that holds only the rest of an instruction's bytes.
BYTE_CONTINUATION = re.compile(r"^\s+[0-9a-f]+:\t(?:[0-9a-f]{2} )+\s*$", re.M)


@pytest.mark.parametrize("name", ["objdump_d.log", "objdump_d_wide.log"])
def test_the_bytes_that_continue_an_instruction_go_with_it(name):
    text = read_fixture(f"gcc_log/{name}")
    compressed = compress_and_restore(text).compressed
    assert BYTE_CONTINUATION.findall(compressed) == []
    assert compressed.count("$ASM ") == len(re.findall(r"^\s+[0-9a-f]+:\t.*\t", text, re.M))
    if name == "objdump_d_wide.log":
        assert len(BYTE_CONTINUATION.findall(text)) == 2

