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


def test_a_million_written_references_reserve_their_numbers():
    # Lines made only of "$P1$P2...", with a path line now and then that the dictionary
    # gives a reference: it takes a number none of the written ones has.
    lines = []
    for start in range(1, 1_000_001, 100):
        lines.append("".join(f"$P{n}" for n in range(start, start + 100)))
        if start % 10_000 == 1:
            lines.append(f"built /srv/application/module{start}/library.so")
    text = "\n".join(lines) + "\n"
    record = brevora.compress(text)
    paths = json.loads(record)["dictionary"]["paths"]
    assert paths
    assert all(int(reference[2:]) > 1_000_000 for reference in paths)
    assert brevora.decompress(record) == text
