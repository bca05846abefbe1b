"""The "git_diff" plugin end to end: long runs of unchanged context lines in git diffs become
one count line, decompress returns the shortened diff, a diff that would only grow comes back
as it was, and what follows the last hunk passes unchanged."""
import pytest

from support import compress_and_restore, read_fixture

COUNT_LINE = " context lines suppressed ..."


def without_command_line(text):
    """A transcript without its echoed command line: the diff as a tool hands it over."""
    return text.split("\n", 1)[1]


def transcript(name):
    return without_command_line(read_fixture(f"vcs/git/{name}.txt"))


def reviewed(name):
    return without_command_line(read_fixture(f"vcs/git/expected/{name}.git_diff"))


def changed_lines(diff):
    return [line for line in diff.splitlines() if line[:1] in "+-"]


def test_small_diff_loses_its_long_context():
    text = transcript("diff_small_u10")
    assert len(text.encode()) < 2048
    result = compress_and_restore(text)
    assert "  ... 9" + COUNT_LINE in result.compressed
    assert result.restored == reviewed("diff_small_u10")


def test_no_newline_marker_follows_its_own_line():
    out = compress_and_restore(transcript("diff_no_newline")).restored
    assert out == reviewed("diff_no_newline")
    assert out.endswith("  int tail_30(void) { return 30; }\n\\ No newline at end of file\n")


def test_large_diff_over_several_files_is_shortened_and_keeps_every_change():
    text = transcript("diff_large_u10")
    assert 15000 < len(text.encode()) < 25000
    result = compress_and_restore(text)
    assert COUNT_LINE in result.compressed
    restored = result.restored
    assert len(restored) < len(text) * 3 // 4
    assert changed_lines(restored) == changed_lines(text)
    assert [line for line in restored.splitlines() if line.startswith("diff --git")] == \
        [line for line in text.splitlines() if line.startswith("diff --git")]


def test_diff_whose_compaction_would_be_longer_comes_back_unchanged():
    text = ("diff --git a/x.c b/x.c\nindex 1..2 100644\n--- a/x.c\n+++ b/x.c\n"
            "@@ -1,5 +1,5 @@\n a\n b\n c\n d\n-e\n+E\n")
    result = compress_and_restore(text)
    assert COUNT_LINE not in result.compressed
    assert result.restored == text


CONTEXT = "".join(f" unchanged line {i} of the settings file\n" for i in range(8))


# A hunk keeps one unchanged line on each side of a change and its last line; a plain diff -u
# (no "diff --git" line, no hunk header at the start) is no diff in git's form and keeps its lines.
@pytest.mark.parametrize("head, tail", [
    ("diff --git a/s.ini b/s.ini\nindex 1111111..2222222 100644\n--- a/s.ini\n+++ b/s.ini\n",
     "+mode = fast\n  unchanged line 0 of the settings file\n  ... 6" + COUNT_LINE +
     "\n  unchanged line 7 of the settings file\n"),
    ("--- s.ini.orig\n+++ s.ini\n", None),
], ids=["git", "plain"])
def test_only_a_diff_in_gits_form_loses_context(head, tail):
    text = head + "@@ -1,17 +1,17 @@\n" + CONTEXT + "-mode = slow\n+mode = fast\n" + CONTEXT
    restored = compress_and_restore(text).restored
    if tail is None:
        assert restored == text
    else:
        assert restored.endswith(tail) and COUNT_LINE in restored.split("-mode")[0]


LINE_ENDS = [pytest.param("\n", id="LF"), pytest.param("\r\n", id="CRLF")]


@pytest.mark.parametrize("line_end", LINE_ENDS)
def test_a_build_log_after_the_diff_comes_back_whole(line_end):
    # The build prints indented lines, which read like context lines of the diff's last hunk.
    build = read_fixture("rust_go/cargo_build_warnings.log")
    text = (read_fixture("vcs/git/diff_two_files.txt") + build).replace("\n", line_end)
    assert len(text.encode()) < 2048
    result = compress_and_restore(text)
    assert COUNT_LINE in result.compressed
    assert result.restored.replace("\r\n", "\n").endswith("\n" + build)


@pytest.mark.parametrize("line_end", LINE_ENDS)
def test_the_next_commit_of_git_log_p_keeps_its_message(line_end):
    text = read_fixture("vcs/git/log_patch_message.txt")
    assert len(text.encode()) < 2048
    result = compress_and_restore(text.replace("\n", line_end))
    assert COUNT_LINE in result.compressed
    # From the first hunk's end to the next file header: the older commit, message and all.
    next_commit = text[text.rindex("\ncommit "):text.rindex("diff --git")]
    assert "\n    Build them once and hand them to each parser.\n" in next_commit
    assert next_commit in result.restored.replace("\r\n", "\n")
