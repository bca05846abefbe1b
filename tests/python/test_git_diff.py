"""The "git_diff" plugin end to end: long runs of unchanged context lines in git diffs become
one count line, decompress returns the shortened diff, and a diff that would only grow comes
back as it was."""
import json
import pathlib

import brevora

GIT = pathlib.Path(__file__).resolve().parents[1] / "data" / "vcs" / "git"
COUNT_LINE = " context lines suppressed ..."


def without_command_line(text):
    """A transcript without its echoed command line: the diff as a tool hands it over."""
    return text.split("\n", 1)[1]


def transcript(name):
    return without_command_line((GIT / f"{name}.txt").read_text())


def reviewed(name):
    return without_command_line((GIT / f"{name}.git_diff").read_text())


def token_texts(record):
    return "".join(value if kind != "Marker" else value["value"]
                   for token in record["tokens"] for kind, value in token.items())


def changed_lines(diff):
    return [line for line in diff.splitlines() if line[:1] in "+-"]


def test_small_diff_loses_its_long_context():
    text = transcript("diff_small_u10")
    assert len(text.encode()) < 2048
    out = brevora.compress(text)
    assert "  ... 9" + COUNT_LINE in token_texts(json.loads(out))
    assert brevora.decompress(out) == reviewed("diff_small_u10")


def test_no_newline_marker_follows_its_own_line():
    out = brevora.decompress(brevora.compress(transcript("diff_no_newline")))
    assert out == reviewed("diff_no_newline")
    assert out.endswith("  int tail_30(void) { return 30; }\n\\ No newline at end of file\n")


def test_large_diff_over_several_files_is_shortened_and_keeps_every_change():
    text = transcript("diff_large_u10")
    assert 15000 < len(text.encode()) < 25000
    out = brevora.compress(text)
    assert COUNT_LINE in token_texts(json.loads(out))
    restored = brevora.decompress(out)
    assert len(restored) < len(text) * 3 // 4
    assert changed_lines(restored) == changed_lines(text)
    assert [line for line in restored.splitlines() if line.startswith("diff --git")] == \
        [line for line in text.splitlines() if line.startswith("diff --git")]


def test_diff_whose_compaction_would_be_longer_comes_back_unchanged():
    text = ("diff --git a/x.c b/x.c\nindex 1..2 100644\n--- a/x.c\n+++ b/x.c\n"
            "@@ -1,5 +1,5 @@\n a\n b\n c\n d\n-e\n+E\n")
    out = brevora.compress(text)
    assert COUNT_LINE not in token_texts(json.loads(out))
    assert brevora.decompress(out) == text
