"""Restoring hand-made records through decompress."""
import json
import time

import pytest

import brevora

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
    doc = record([{"DictRef": "$P1" * 550}], paths={"$P1": "$P1" * 8})
    assert 1000 < len(doc) < 4096
    start = time.monotonic()
    with pytest.raises(RuntimeError) as info:
        brevora.decompress(doc)
    assert time.monotonic() - start < 1.0
    assert str(info.value).startswith("Decompression error: E_REHYDRATION_EXPANSION_LIMIT:")
