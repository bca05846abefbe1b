"""Plugins reached through compress: the fallback cleaner on plain text."""
import json

import brevora


def tokens(text):
    return json.loads(brevora.compress(text))["tokens"]


def test_progress_bar_keeps_its_final_state():
    assert tokens("fetch: 10%\r20%\r100%\n") == [{"Text": "100%\n"}]


def test_generic_text_marks_timestamps():
    out = tokens("12:00:01 connecting to host\n12:00:02 connected\n")
    assert out[0]["Text"].startswith("[T] connecting to host\n")
