"""xcodebuild logs end to end: the "$XC|" records of each fixture of tests/data/xcode_log, the lines
decompress writes back, and records in hand-made documents."""
import json

import pytest

import brevora
from support import assert_takes_less_than_eight_times, compress_and_restore, fixture_files, read_fixture

FIXTURES = [path.name for path in fixture_files("xcode_log")]
EMPTY_DICTIONARY = {"paths": {}, "packages": {}, "macros": {}, "files": {}, "directories": {}, "flags": {},
                    "custom": {}, "aliases": {}}
METADATA = {"original_size": 0, "compressed_size": 0, "original_tokens": 0, "compressed_tokens": 0,
            "token_savings": 0, "compression_ratio": 1.0, "token_ratio": 1.0, "slice_count": 0,
            "processing_time_ms": 0, "order_info": None, "base_timestamp": None}


def record(text, **maps):
    dictionary = dict(EMPTY_DICTIONARY)
    dictionary.update(maps)
    return json.dumps({"tokens": [{"Text": text}], "dictionary": dictionary, "metadata": METADATA})


def is_probe(line):
    return "/dev/null" in line and ("clang" in line or "libtool" in line)


@pytest.mark.parametrize("name", FIXTURES)
def test_each_log_becomes_records_that_restore(name):
    text = read_fixture(f"xcode_log/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert "\n$XC|CD|4|" in result.compressed
    assert len(result.compressed) < len(text)
    for line in text.splitlines():
        if not is_probe(line):
            assert line in result.restored, line
        if ": error:" in line:  # the directory may stand as a reference
            assert line.rsplit("/", 1)[-1] in result.compressed, line
    assert "$XC|C|" not in result.restored and "$P" not in result.restored


def test_probe_runs_stay_counted():
    result = compress_and_restore(read_fixture("xcode_log/build_failed.log"))
    assert "\n$XC|PROBE|x3\n" in result.restored
    assert "/dev/null" not in result.restored


def test_a_mixed_document_keeps_every_other_byte():
    text = "first\r\n$XC|CD|4|$P1/App\r\n  indented localhost:8080\r\n$XC|PROBE|x2\r\n$XC|C|Ld|$P1/App||(in target 'App')"
    restored = brevora.decompress(record(text, paths={"$P1": "/Users/dev"}))
    assert restored == ("first\r\n    cd /Users/dev/App\r\n  indented localhost:8080\r\n$XC|PROBE|x2\r\n"
                        "Ld /Users/dev/App (in target 'App')")


def test_an_oversized_indentation_fails_like_any_over_expansion():
    oversized = record("$XC|B|1000000000000000000|/usr/bin/x|y\n")
    within = record("$XC|B|1000000|/usr/bin/x|y\n")

    def fails():
        with pytest.raises(RuntimeError) as info:
            brevora.decompress(oversized)
        assert str(info.value).startswith("Decompression error: E_REHYDRATION_EXPANSION_LIMIT:")

    assert brevora.decompress(within).startswith(" " * 1000000 + "/usr/bin/x")
    # The count is refused before any of it is written: failing costs less than writing the
    # largest indentation the limit lets through.
    assert_takes_less_than_eight_times(fails, lambda: brevora.decompress(within))
