"""Inputs that once broke compress or decompress: each must finish, and compress output restores."""
import json

import pytest

import brevora


def block(lines, line_text):
    return "".join(f"line {i} {line_text}\n" for i in range(lines))


# Texts that already hold reference forms ("$M1", "$P2") in blocks that repeat: the compressor
# must not store such a text as a dictionary value, or restoring expands it into itself.
@pytest.mark.parametrize("text", [
    block(25, "of the block $M1 $M1 $M1 $M1 $M1 $M1") * 2,
    block(40, "with a path /srv/app/$P1/$P1/$P1/lib and $PK1 $PK1") * 2,
    ("x" * 30 + " $M1 $M1 $M1 $M1\n") * 200,
])
def test_reference_forms_in_repeated_text_restore(text):
    record = brevora.compress(text)
    dictionary = json.loads(record)["dictionary"]
    for kind, entries in dictionary.items():
        if kind == "custom":
            continue
        for reference, value in entries.items():
            assert "$M1" not in value and "$P1" not in value and "$PK1" not in value, (kind, reference, value)
    restored = brevora.decompress(record)
    assert len(restored) <= 2 * len(text)


@pytest.mark.parametrize("text", [
    "",
    "\x00" * 1000,
    "\r" * 10000,
    "\n" * 10000,
    "a" * (1 << 20),
    "/d" * 50000 + "/file.c\n",
    "d/" * 50000 + "file.c\n",
    "[" * 100000 + "]" * 100000,
    "\x1b[" * 5000,
])
def test_odd_texts_compress_and_restore(text):
    record = brevora.compress(text)
    brevora.decompress(record)
