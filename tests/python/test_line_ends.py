"""Line ends: a text with CR LF line ends compresses to the content of the same text with LF line
ends, short (dispatched whole), long (paragraph slices, repeated lines as blocks) and above
1 MiB (parallel); odd line ends (CR only, mixed, "\r\r\n", a lone final "\r", a CR LF inside
a time stamp or a JSON string) lose no error line."""
import re

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from support import compress_and_restore, fixture_lines

# Areas of real output: build logs, test runs, CI and cloud logs, stack traces, server logs,
# structured documents, terminal noise and version-control output.
AREAS = [
    "gcc_log", "rust_go", "maven", "android_gradle", "bazel", "dotnet", "nodejs", "webpack_vite",
    "pytest", "java_stack", "python_traceback", "node_error", "php_ruby", "spring_boot",
    "ci_log", "cloud_log", "kubernetes_docker", "terraform", "ansible", "web_log", "db_log",
    "syslog", "ndjson", "json", "yaml", "xml_html", "noise_filter", "shell_session", "vcs/git",
]


FILES = [lines for area in AREAS for _, lines in fixture_lines(area)]

# A passage: consecutive lines of one fixture, so that the text reads like real output.
PASSAGES = st.builds(
    lambda index, start, length: (index, start, length),
    st.integers(0, len(FILES) - 1),
    st.integers(0, 400),
    st.integers(1, 60),
)


def passage_lines(passage):
    index, start, length = passage
    lines = FILES[index]
    start %= len(lines)
    return lines[start:start + length]


def lf_text(passages, blank_between, final_line_feed, at_least=0):
    """The passages joined by LF line ends, repeated in order until the text holds `at_least`
    bytes."""
    lines = []
    size = 0
    while True:
        for passage, blank in zip(passages, blank_between):
            piece = passage_lines(passage)
            if blank:
                piece = piece + [""]
            lines.extend(piece)
            size += sum(len(line.encode()) + 1 for line in piece)
        if size >= at_least:
            break
    text = "\n".join(lines)
    return text + "\n" if final_line_feed else text


def restored_content(text):
    return compress_and_restore(text).restored.replace("\r\n", "\n")


def assert_crlf_gives_the_lf_content(text):
    crlf = text.replace("\n", "\r\n")
    assert restored_content(crlf) == restored_content(text)


def texts(most_passages):
    """Passages, whether a blank line follows each, and whether the text ends in a line feed."""
    return st.tuples(
        st.lists(PASSAGES, min_size=1, max_size=most_passages),
        st.lists(st.booleans(), min_size=most_passages, max_size=most_passages),
        st.booleans(),
    )


@settings(max_examples=120, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(parts=texts(12))
def test_short_crlf_text_restores_the_lf_content(parts):
    passages, blanks, final_line_feed = parts
    text = lf_text(passages, blanks, final_line_feed)
    while len(text.encode()) >= 2048:
        text = text[: len(text) // 2]
    assert_crlf_gives_the_lf_content(text)


@settings(max_examples=120, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(parts=texts(40))
def test_long_crlf_text_restores_the_lf_content(parts):
    passages, blanks, final_line_feed = parts
    text = lf_text(passages, blanks, final_line_feed, at_least=2048)
    assert_crlf_gives_the_lf_content(text)


def test_a_paragraph_ending_in_crlf_keeps_its_last_line():
    text = "x" * 2040 + "\r\n\r\nerror: build failed\r\n"
    restored = compress_and_restore(text).restored
    assert restored.endswith("\n\nerror: build failed\n")
    assert restored == compress_and_restore(text.replace("\r\n", "\n")).restored


ERROR_WORDS = re.compile(r"error|fail|fatal|panic|exception|traceback", re.I)


def ci_and_json_lines(count):
    """Paragraphs of GitHub Actions lines (some stamps with nothing after them), each closed by
    one error: a runner error line or a JSON log record whose message holds an escaped CR LF."""
    lines = []
    for i in range(count):
        stamp = f"2024-05-01T10:{i // 60 % 60:02d}:{i % 60:02d}.{i:07d}Z"
        lines.append(f"{stamp} step {i} of the build")
        if i % 5 == 0:
            lines.append(stamp)
        if i % 4 == 1:
            lines.append(f"{stamp} ##[error]Process completed with exit code {i}.")
        elif i % 4 == 3:
            lines.append('{"level":"error","message":"payment %d failed\\r\\nretrying","pod":"web"}' % i)
        if i % 2 == 1:
            lines.append("")
    return lines


BAD_LINE_ENDS = {
    "CR only": lambda lines: "\r".join(lines) + "\r",
    "mixed CR LF and LF": lambda lines: "".join(line + ("\r\n" if i % 2 else "\n") for i, line in enumerate(lines)),
    "lone CR at the end": lambda lines: "\n".join(lines) + "\r",
    "CR CR LF": lambda lines: "".join(line + "\r\r\n" for line in lines),
    # A stamp cut by a CR LF, and a CR LF inside a JSON string.
    "CR LF inside a stamp or a JSON string": lambda lines: "\r\n".join(lines).replace(
        ":00.", ":\r\n00.").replace("failed\\r\\nretrying", "failed\r\nretrying") + "\r\n",
}


def error_messages(lines):
    """What each error line of `lines` says, without its stamp and its record's fields."""
    return [line.split("##[error]")[-1].split('"message":"')[-1].split("\\r")[0]
            for line in lines if ERROR_WORDS.search(line)]


@pytest.mark.parametrize("count", [12, 200, 20000])
@pytest.mark.parametrize("kind", BAD_LINE_ENDS)
def test_bad_line_ends_lose_no_error_line(kind, count):
    lines = ci_and_json_lines(count)
    lf = compress_and_restore("\n".join(lines) + "\n").restored
    restored = compress_and_restore(BAD_LINE_ENDS[kind](lines)).restored
    # In their order: each one is looked for after the one before it.
    at = at_lf = 0
    for message in error_messages(lines):
        found_lf = lf.find(message, at_lf)
        if found_lf < 0:
            continue
        at_lf = found_lf + len(message)
        at = restored.find(message, at)
        assert at >= 0, message
        at += len(message)


NUMBER = re.compile(r"\d{1,9}")


def renumbered(line, k):
    """The line with every number raised by k: the same kind of line, another occurrence."""
    return NUMBER.sub(lambda m: str(int(m[0]) + k), line) if k else line


@settings(max_examples=4, deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])
@given(order=st.permutations(range(len(FILES))), blank_after=st.lists(st.booleans(), min_size=8, max_size=8))
def test_crlf_text_above_one_mebibyte_restores_the_lf_content(order, blank_after):
    # Every fixture in a drawn order, again and again with other numbers, so that the chunks
    # of the parallel body hold distinct lines of every kind.
    lines = []
    size = 0
    k = 0
    while size < (1 << 20) + 4096:
        for index in order:
            piece = [renumbered(line, k) for line in FILES[index]]
            if blank_after[index % len(blank_after)]:
                piece.append("")
            lines.extend(piece)
            size += sum(len(line.encode()) + 1 for line in piece)
        k += 1
    assert_crlf_gives_the_lf_content("\n".join(lines) + "\n")


PROGRESS = "Downloading 10%\rDownloading 50%\rDownloading 100%"


def with_progress_line(size):
    """Plain lines about a download (none of the dispatcher's keywords in them), then the progress
    line that carriage returns rewrite and "done": `size` bytes long."""
    tail = f"{PROGRESS}\ndone\n"
    lines = []
    length = len(tail)
    while size - length >= 80:
        lines.append(f"mirror {len(lines)} of the release archive answered\n")
        length += len(lines[-1])
    if size > length:
        lines.append("waiting " + "z" * (size - length - 9) + "\n")
    return "".join(lines) + tail


@pytest.mark.parametrize("size", [len(PROGRESS) + 6, 996, 1013, 3000, (1 << 20) + 4096])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_a_line_rewritten_by_carriage_returns_keeps_its_last_state_at_every_size(size, line_end):
    text = with_progress_line(size)
    assert len(text) == size
    restored = compress_and_restore(text.replace("\n", line_end)).restored
    assert "\r" not in restored
    assert ("\n" + restored).endswith("\nDownloading 100%\ndone\n")
    assert "Downloading 10%" not in restored and "Downloading 50%" not in restored
