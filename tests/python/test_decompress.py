"""Restoring hand-made records through decompress."""
import hashlib
import json
import os
import re
import subprocess
import sys

import pytest

import brevora
from support import assert_grows_linearly, assert_same_text, assert_takes_less_than_eight_times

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


# Records a caller may restore without having made them: values that reach a reference naming
# itself, or a cycle, through 10^4 references per token. Each restores, its references as the ten
# passes leave them, or fails at the expansion limit, at about the cost of the same record whose
# chain ends in a reference nobody holds, and in time linear in the record.
REFERENCE = re.compile(r"\$\w*")
PREFIX_OF_MAP = {"macros": "$M", "paths": "$P", "packages": "$PK"}
LIMIT_ERROR = "Decompression error: E_REHYDRATION_EXPANSION_LIMIT:"


def expanded(text, maps):
    """The passes of reference expansion over `text` (`maps`: the values by reference prefix): at
    most ten, each replacing every reference that a map holds by its value as written, until one
    changes nothing."""
    def value(match):
        reference = match.group()
        kind = next((k for k in ("$PK", "$P", "$D", "$M", "$C") if reference.startswith(k)), None)
        return maps.get(kind, {}).get(reference, reference)
    for _ in range(10):
        passed = REFERENCE.sub(value, text)
        if passed == text:
            break
        text = passed
    return text


def chain_dictionary(map_name, ending):
    """A chain of five values in one map, each naming the next ten times (so that the second one
    reaches the sixth 10^4 times), then `ending`: the values of the sixth and those after it."""
    prefix = PREFIX_OF_MAP[map_name]
    chain = {f"{prefix}{i}": f"{prefix}{i + 1} " * 10 for i in range(1, 6)}
    chain.update((f"{prefix}{6 + i}", value) for i, value in enumerate(ending))
    return {map_name: chain}


HOSTILE_DICTIONARIES = {
    "macro naming itself": chain_dictionary("macros", ["$M6"]),
    "macro cycle of 2": chain_dictionary("macros", ["$M7", "$M6"]),
    "macro cycle of 10": chain_dictionary("macros", [f"$M{7 + i}" for i in range(9)] + ["$M6"]),
    "path naming itself": chain_dictionary("paths", ["$P6"]),
    "package naming itself": chain_dictionary("packages", ["$PK6"]),
}


def hostile_record(dictionary, size):
    """A record of about `size` bytes: per 4 KB (at least once) a reference to the second value
    of the chain (in the first map of `dictionary`), then plain lines."""
    map_name = next(iter(dictionary))
    references = max(1, size // 4096)
    lines = max(1, (size - 700) // references // 32)
    tokens = []
    for k in range(references):
        tokens.append({"DictRef": f"{PREFIX_OF_MAP[map_name]}2"})
        tokens.append({"Text": "".join(f"\nline {k}.{j:03} of the text round it" for j in range(lines)) + "\n"})
    return record(tokens, **dictionary)


def restored_or_limit(doc):
    try:
        return brevora.decompress(doc)
    except RuntimeError as error:
        assert str(error).startswith(LIMIT_ERROR), error
        return None


@pytest.mark.parametrize("name", HOSTILE_DICTIONARIES)
def test_hostile_records_restore_or_fail_in_linear_time(name):
    ((map_name, maps),) = HOSTILE_DICTIONARIES[name].items()
    prefix = PREFIX_OF_MAP[map_name]
    hostile = HOSTILE_DICTIONARIES[name]
    chain_alone = {map_name: {key: value for key, value in maps.items() if int(key[len(prefix):]) < 6}}
    cycle = re.compile(re.escape(prefix) + r"(?:[6-9]|1[0-5])\b")
    for size in (1 << 10, 1 << 20):
        restored = restored_or_limit(hostile_record(hostile, size))
        if restored is None:
            continue
        # Every reference of the cycle comes back where the passes leave one.
        plain = brevora.decompress(hostile_record(chain_alone, size))
        assert_same_text(cycle.sub("$R", restored), cycle.sub("$R", plain))
        assert restored.count(prefix) == plain.count(prefix) >= 10 ** 4
    assert_takes_less_than_eight_times(lambda: restored_or_limit(hostile_record(hostile, 64 << 10)),
                                       lambda: brevora.decompress(hostile_record(chain_alone, 64 << 10)))
    assert_grows_linearly(hostile_record(hostile, 16 << 10), hostile_record(hostile, 64 << 10), restored_or_limit)


def test_acyclic_chain_restores_as_the_passes_expand_it():
    dictionary = chain_dictionary("macros", ["$M7 x", "$P1/y"]) | {"paths": {"$P1": "/srv"}}
    doc = hostile_record(dictionary, 4096)
    maps = {"$M": dictionary["macros"], "$P": dictionary["paths"]}
    tokens = json.loads(doc)["tokens"]
    want = expanded("".join(expanded(t["DictRef"], maps) if "DictRef" in t else t["Text"] for t in tokens), maps)
    assert "$" not in want
    assert brevora.decompress(doc) == want


# Records that state a size far beyond what they can hold: 1 TB, from a record of a few KB whose
# references grow many-fold with every pass. The size a record states lets its restored text grow
# only to a bounded multiple of the record's length, so each still fails at the expansion limit,
# in time linear in the record.
def macro_bomb(references):
    """Macros naming the next one ten times, twelve deep, reached `references` times."""
    macros = {f"$M{i}": f"$M{i + 1} " * 10 for i in range(1, 12)} | {"$M12": "x"}
    return record([{"DictRef": "$M1"}, {"Text": " and more\n"}] * references, macros=macros)


def path_naming_itself(references):
    return record([{"DictRef": "$P1" * references}], paths={"$P1": "$P1" * 8})


def claiming_a_terabyte(bomb, size):
    """The record of `bomb` with about `size` bytes, stating it was made from 1 TB of text."""
    base, step = len(bomb(0)), len(bomb(1)) - len(bomb(0))
    data = json.loads(bomb(max(1, (size - base) // step)))
    data["metadata"]["original_size"] = 1 << 40
    return json.dumps(data)


@pytest.mark.parametrize("bomb", [macro_bomb, path_naming_itself])
def test_record_claiming_a_terabyte_still_fails_fast(bomb):
    def fails(doc):
        with pytest.raises(RuntimeError) as info:
            brevora.decompress(doc)
        message = str(info.value)
        assert message.startswith(LIMIT_ERROR), message
        assert int(message[len(LIMIT_ERROR):]) <= (1 << 16) * len(doc)

    at_n, at_4n = claiming_a_terabyte(bomb, 2048), claiming_a_terabyte(bomb, 8192)
    fails(at_n)
    assert_grows_linearly(at_n, at_4n, fails)
