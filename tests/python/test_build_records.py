"""Build and test records that say what the text says: the counts of cargo and go test runs equal
the runs' own totals, and a build log restored from gcc_log's and rust_go's records holds no line
that its input did not have, at every size, with either line end, read as bytes or as text."""
import re

import pytest

from support import DATA_DIR, EXAMPLES_DIR, compress_and_restore, fixture_files, read_fixture

# ---- test counts ------------------------------------------------------------------------------

CARGO_RECORD = re.compile(r"^\[TEST\] (\d+) passed, (\d+) failed, (\d+) ignored", re.M)
CARGO_RESULT = re.compile(r"^test result: \w+\. (\d+) passed; (\d+) failed; (\d+) ignored", re.M)
GO_RECORD = re.compile(r"^\[GO TEST\] (\d+) passed, (\d+) failed", re.M)

RUST_GO = [f"rust_go/{path.name}" for path in fixture_files("rust_go")]
CARGO_RUNS = [name for name in RUST_GO if CARGO_RESULT.search(read_fixture(name))] + ["routing/cargo_test.txt"]
GO_RUNS = [name for name in RUST_GO if "\n=== RUN   " in read_fixture(name)]

# Unrelated paragraphs around a run take the text past 2048 bytes, where it is cut into slices.
PROSE = "".join(f"Step {i} of the release checklist was reviewed by the on-call engineer.\n" for i in range(40))


def sized(text, long):
    return f"{PROSE}\n{text}\n{PROSE}" if long else text


def totals(pattern, text):
    return [tuple(int(n) for n in m.groups()) for m in pattern.finditer(text)]


@pytest.mark.parametrize("long", [False, True], ids=["short", "long"])
@pytest.mark.parametrize("name", CARGO_RUNS)
def test_cargo_test_records_count_what_the_run_reports(name, long):
    text = read_fixture(name)
    compressed = compress_and_restore(sized(text, long)).compressed
    assert totals(CARGO_RECORD, compressed) == totals(CARGO_RESULT, text), compressed


@pytest.mark.parametrize("long", [False, True], ids=["short", "long"])
@pytest.mark.parametrize("name", GO_RUNS)
def test_go_test_records_count_every_top_level_outcome(name, long):
    text = read_fixture(name)
    compressed = compress_and_restore(sized(text, long)).compressed
    # One record for each package's run, which its "ok" or "FAIL" line closes.
    runs = re.findall(r"(?:^(?!ok  \t|FAIL\t).*\n)*^(?:ok  |FAIL)\t.*$", text, re.M)
    assert [(len(re.findall(r"^--- PASS: ", run, re.M)), len(re.findall(r"^--- FAIL: ", run, re.M))) for run in runs] \
        == totals(GO_RECORD, compressed), compressed
    for skip in re.findall(r"^--- SKIP: .*$", text, re.M):  # neither outcome: the line stays
        assert skip in compressed


# ---- no invented lines -------------------------------------------------------------------------

# Record and summary lines of gcc_log and rust_go: tool records ("$GCC", "$NINJA", binutils
# tags), counts and summaries, folded test runs and the compact location lines.
RECORD_LINE = re.compile(
    r"(?:^|\S )\$[A-Z][A-Z_]*(?: |$)|^\[(?:DIAG|SUMMARY|WARNING|CARGO|TEST|GO TEST|ERROR_STATS)\] "
    r"|^=== RUN   \S+$|^--- FAIL: \S+$|^goroutine \d+ \[[^\]]+\]:$|^\t\S+:\d+(?: \+0x[0-9a-fA-F]+)?$"
)
SPAN_MARKS = "^~-+_|/\\"
# Terminal escapes, which the plugins remove before they read a line.
ESCAPE = re.compile(r"\x1b(?:[@-Z\-_]|\[[0-?]*[ -/]*[@-~])")


def label_line(line):
    """The form a gutter line with a label takes: its gutter and the label (see gutter_label)."""
    gutter = line.lstrip()
    if not gutter.startswith("|"):
        return None
    rest = gutter[1:]
    for i, c in enumerate(rest):
        if c.isspace() or c in SPAN_MARKS:
            continue
        while i > 0 and rest[i - 1] in SPAN_MARKS:
            i -= 1
        return line[: line.index("|") + 1] + " " + rest[i:]
    return None


def invented_lines(text, restored):
    plain = ESCAPE.sub("", text).splitlines()
    known = {line.strip() for line in [*text.splitlines(), *plain]}
    known |= {label.strip() for label in map(label_line, plain) if label}
    return [line for line in restored.splitlines() if line.strip() not in known and not RECORD_LINE.search(line)]


def build_logs():
    """The gcc_log and rust_go fixtures, and every other file of tests/data and examples/ that
    gcc_log writes records for."""
    own = [DATA_DIR / "gcc_log" / p.name for p in fixture_files("gcc_log")]
    own += [DATA_DIR / "rust_go" / p.name for p in fixture_files("rust_go")]
    others = []
    for path in sorted([*DATA_DIR.rglob("*"), *EXAMPLES_DIR.iterdir()]):
        if not path.is_file() or path in own or path.suffix in (".py", ".sh", ".md"):
            continue
        text = path.read_bytes().decode("utf-8", "replace")
        gcc_log_records = r"^\[DIAG\] |^\[SUMMARY\] \d+ (?:errors|warnings)|\$(?:GCC|NINJA|CMAKE|MAKE) "
        if re.search(gcc_log_records, compress_and_restore(text).compressed, re.M):
            others.append(path)
    return own + others


BUILD_LOGS = build_logs()


@pytest.mark.parametrize("read", ["bytes", "text"])
@pytest.mark.parametrize("line_end", ["lf", "crlf"])
@pytest.mark.parametrize("long", [False, True], ids=["short", "long"])
@pytest.mark.parametrize("path", BUILD_LOGS, ids=lambda p: str(p.relative_to(p.parents[1])))
def test_restored_build_logs_hold_no_line_their_input_lacks(path, long, line_end, read):
    # As bytes the file's own line ends stay; as Python text a lone "\r" is a line end too.
    if read == "bytes":
        text = path.read_bytes().decode("utf-8", "replace")
    else:
        text = path.read_text(encoding="utf-8", errors="replace")
    if line_end == "crlf":
        text = re.sub(r"(?<!\r)\n", "\r\n", text)
    text = sized(text, long)
    assert invented_lines(text, compress_and_restore(text).restored) == []


@pytest.mark.parametrize("line_end", ["lf", "crlf"])
def test_build_logs_past_a_mebibyte_restore_with_no_line_their_input_lacks(line_end):
    # Cut into chunks that are compressed side by side, repeated lines into dictionary blocks.
    text = "".join(path.read_bytes().decode("utf-8", "replace") for path in BUILD_LOGS) * 40
    if line_end == "crlf":
        text = re.sub(r"(?<!\r)\n", "\r\n", text)
    assert len(text) > 1 << 20
    assert invented_lines(text, compress_and_restore(text).restored) == []


# ---- diagnostic labels ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name",
    ["rust_go/rustc_labels.log", "rust_go/clippy_help.log", "rust_go/cargo_build_errors.log",
     "gcc_log/gcc_warnings.log"],
)
def test_the_labels_under_the_carets_stay(name):
    text = read_fixture(name)
    result = compress_and_restore(text)
    labels = [label.split("| ", 1)[1] for label in map(label_line, text.splitlines()) if label]
    assert labels
    for label in labels:
        assert label in result.compressed and label in result.restored, label
