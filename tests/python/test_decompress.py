"""Restoring hand-made records through decompress."""
import hashlib
import json
import os
import subprocess
import sys

import pytest

import brevora
from support import assert_grows_linearly

EMPTY_DICTIONARY = {"paths": {}, "packages": {}, "macros": {}, "files": {}, "directories": {}, "flags": {},
                    "custom": {}, "aliases": {}}
METADATA = {"original_size": 0, "compressed_size": 0, "original_tokens": 0, "compressed_tokens": 0,
            "token_savings": 0, "compression_ratio": 1.0, "token_ratio": 1.0, "slice_count": 0,
            "processing_time_ms": 0, "order_info": None, "base_timestamp": None}


def record(tokens, **maps):
    dictionary = dict(EMPTY_DICTIONARY)
    dictionary.update(maps)
    return json.dumps({"tokens": tokens, "dictionary": dictionary, "metadata": METADATA})


def test_dict_ref_is_expanded():
    text = brevora.decompress(record([{"Text": "a "}, {"DictRef": "$P1"}, {"Text": "/x"}], paths={"$P1": "/src"}))
    assert text.startswith("a /src/x")


def test_missing_reference_is_kept():
    assert brevora.decompress(record([{"DictRef": "$P9"}])) == "$P9"


def test_marker_value_is_copied():
    text = brevora.decompress(record([{"Marker": {"kind": "LogLine", "value": "line one"}}, {"Text": "!"}]))
    assert text == "line one!"


def test_self_referring_record_fails_fast():
    def self_referring(references):
        return record([{"DictRef": "$P1" * references}], paths={"$P1": "$P1" * 8})

    def fails(doc):
        with pytest.raises(RuntimeError) as info:
            brevora.decompress(doc)
        assert str(info.value).startswith("Decompression error: E_REHYDRATION_EXPANSION_LIMIT:")

    doc = self_referring(550)
    assert 1000 < len(doc) < 4096
    # The failure costs time that grows with the record, not with its expansion, which grows
    # eightfold with every pass.
    assert_grows_linearly(doc, self_referring(4 * 550), fails)


# Lines that three plugins restore, of three priorities: the one restoring last comes first.
RESTORED_LINES = [("PG|x\n", "[PG] x : \n"), ("$JSON|one long line\n", "one long line\n"),
                  ("$PY|TB\n", "Traceback (most recent call last):\n")]


def large_record_with_plugin_lines():
    """A text of several megabytes with one plugin's line near its start, one in its middle and
    one at its end, as a record, and the text it restores to."""
    plain = "a plain line of a long log without any tag\n" * 70000
    parts = [RESTORED_LINES[0][0], plain, RESTORED_LINES[1][0], plain, RESTORED_LINES[2][0]]
    restored = [RESTORED_LINES[0][1], plain, RESTORED_LINES[1][1], plain, RESTORED_LINES[2][1]]
    return record([{"Text": "".join(parts)}]), "".join(restored)


_ONE_CPU_CHILD = """
import hashlib, os, sys
os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
import brevora
print(hashlib.md5(brevora.decompress(sys.stdin.read()).encode()).hexdigest())
"""


_ONE_CPU_ROUND_TRIP = """
import json, os, sys
os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
import brevora
for text, restored in json.load(sys.stdin):
    out = brevora.compress(text)
    json.loads(out)
    print(brevora.decompress(out) == restored)
"""


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity")
def test_text_one_cpu_cuts_into_chunks_restores_whole():
    # On one CPU a text over 10 MiB is cut into chunks on the calling thread, whose record is
    # written into the result as they end: ASCII alone, with characters beyond ASCII after its
    # first chunks (the rest of the record then goes another way) and before them, LF and CR LF
    # (restored with LF, as every line end is read).
    plain = "".join(f"step {i} of the long run wrote {i * 7} items\n" for i in range(260000))
    late = plain[:7000000] + "caf\u00e9 \u2713 \u65e5\u672c line\n" * 50 + plain[7000000:]
    texts = [plain, late, "na\u00efve start\n" + plain, late.replace("\n", "\r\n")]
    assert all(len(text.encode()) > 10 << 20 for text in texts)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    request = json.dumps([(text, text.replace("\r\n", "\n")) for text in texts])
    proc = subprocess.run([sys.executable, "-c", _ONE_CPU_ROUND_TRIP], input=request, capture_output=True, text=True,
                          env=env, timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.split() == ["True"] * len(texts)


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity")
def test_large_text_restores_every_plugin_line_on_one_cpu_and_on_all():
    doc, expected = large_record_with_plugin_lines()
    assert len(expected) > 5 << 20
    assert brevora.decompress(doc) == expected
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    proc = subprocess.run([sys.executable, "-c", _ONE_CPU_CHILD], input=doc, capture_output=True, text=True,
                          env=env, timeout=120)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.strip() == hashlib.md5(expected.encode()).hexdigest()
