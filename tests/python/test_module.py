"""The module's surface: argument binding, conversion, error mapping, the record form."""
import inspect
import json
import os
import re
import shutil
import subprocess
import sys
import tracemalloc

import pytest
from hypothesis import given, settings, strategies as st

import brevora



def test_all_and_signatures():
    assert brevora.__all__ == ["compress", "decompress"]
    assert str(inspect.signature(brevora.compress)) == "(text)"
    assert str(inspect.signature(brevora.decompress)) == "(output_json)"
    assert brevora.compress.__module__ == "brevora"
    assert brevora.compress.__name__ == "compress"


def test_empty_input_record():
    out = brevora.compress("")
    assert re.fullmatch(
        r'\{"tokens":\[\],"dictionary":\{"paths":\{\},"packages":\{\},"macros":\{\},"files":\{\},'
        r'"directories":\{\},"flags":\{\},"custom":\{\},"aliases":\{\}\},"metadata":\{"original_size":0,'
        r'"compressed_size":0,"original_tokens":0,"compressed_tokens":0,"token_savings":0,'
        r'"compression_ratio":1\.0,"token_ratio":1\.0,"slice_count":0,"processing_time_ms":(0|[1-9][0-9]*),'
        r'"order_info":null,"base_timestamp":null\}\}',
        out,
    ), out
    assert out.startswith('{"tokens":[],"dictionary":{"paths":{},"packages":{},"macros":{},"files":{},'
                          '"directories":{},"flags":{},"custom":{},"aliases":{}},"metadata":{')
    record = json.loads(out)
    meta = record["metadata"]
    assert meta["original_size"] == 0 and meta["compressed_size"] == 0
    assert meta["compression_ratio"] == 1.0 and meta["token_ratio"] == 1.0
    assert '"compression_ratio":1.0,"token_ratio":1.0' in out
    assert out.endswith('"order_info":null,"base_timestamp":null}}')
    assert "source_encoding" not in meta


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: brevora.compress(), "compress() missing 1 required positional argument: 'text'"),
        (lambda: brevora.compress("a", "b"), "compress() takes 1 positional arguments but 2 were given"),
        (lambda: brevora.compress("a", "b", "c"), "compress() takes 1 positional arguments but 3 were given"),
        (lambda: brevora.compress(x="a"), "compress() got an unexpected keyword argument 'x'"),
        (lambda: brevora.compress("a", text="b"), "compress() got multiple values for argument 'text'"),
        (lambda: brevora.compress(b"x"), "argument 'text': 'bytes' object is not an instance of 'str'"),
        (lambda: brevora.compress(None), "argument 'text': 'None' is not an instance of 'str'"),
        (lambda: brevora.compress(5), "argument 'text': 'int' object is not an instance of 'str'"),
        (lambda: brevora.decompress(), "decompress() missing 1 required positional argument: 'output_json'"),
        (lambda: brevora.decompress(text="{}"), "decompress() got an unexpected keyword argument 'text'"),
        # The positional count is checked before the keywords.
        (lambda: brevora.compress("a", "b", y=1), "compress() takes 1 positional arguments but 2 were given"),
        # Keywords are checked in the order given, before the missing argument.
        (lambda: brevora.compress("a", text="b", y=1), "compress() got multiple values for argument 'text'"),
        (lambda: brevora.compress("a", y=1, text="b"), "compress() got an unexpected keyword argument 'y'"),
        (lambda: brevora.compress(y=1, text="b"), "compress() got an unexpected keyword argument 'y'"),
        (lambda: brevora.compress(Text="a"), "compress() got an unexpected keyword argument 'Text'"),
        (lambda: brevora.decompress("{}", "{}"), "decompress() takes 1 positional arguments but 2 were given"),
        (lambda: brevora.decompress("{}", output_json="{}"),
         "decompress() got multiple values for argument 'output_json'"),
        (lambda: brevora.decompress(None), "argument 'output_json': 'None' is not an instance of 'str'"),
        (lambda: brevora.decompress(b"{}"), "argument 'output_json': 'bytes' object is not an instance of 'str'"),
        (lambda: brevora.compress(bytearray(b"x")),
         "argument 'text': 'bytearray' object is not an instance of 'str'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_keyword_equals_positional_and_str_subclass():
    class Sub(str):
        pass

    a = json.loads(brevora.compress("hello world"))
    b = json.loads(brevora.compress(text="hello world"))
    c = json.loads(brevora.compress(Sub("hello world")))
    for r in (b, c):
        assert r["tokens"] == a["tokens"]


@pytest.mark.parametrize("text", ["a\ud800b", "\xe9\udfff", "\u2019 \ud800", "\U0001f600\udc00"])
def test_lone_surrogate_raises_encoding_error(text):
    # Whatever width Python keeps the text in, the error is the interpreter's own.
    with pytest.raises(UnicodeEncodeError) as info:
        brevora.compress(text)
    with pytest.raises(UnicodeEncodeError) as expected:
        text.encode()
    assert str(info.value) == str(expected.value)


@pytest.mark.parametrize("characters", ["caf\xe9 \xff", "\u2018x\u2019 \xe9", "\u65e5 \U0001f600 \xe9 \U0010ffff"])
@pytest.mark.parametrize("lines", [3, 40_000, 150_000])
def test_texts_of_every_width_cross_into_and_out_of_the_module(characters, lines):
    # Lines that differ, so that little is folded: below the size dispatched whole, above it, and
    # above the size handled side by side, where the text crosses in pieces.
    text = "".join(f"line {i} {characters} of build {i * 7919}\n" for i in range(lines))
    out = brevora.compress(text)
    record = json.loads(out)
    assert record["metadata"]["original_size"] == len(text.encode())
    assert brevora.decompress(out) == text


@pytest.mark.parametrize("form", ["ascii", "accent first", "accent last", "crlf", "escapes"])
def test_a_long_record_is_a_string_of_its_own_length_in_its_most_compact_kind(form):
    # Long enough to be cut into chunks that run side by side, whose record is written where the
    # result goes while the last chunks still run; a character beyond ASCII at either end turns
    # the record into a string of another kind.
    end = "\r\n" if form == "crlf" else "\n"
    odd = ' "quoted" \\path\\ \x01\x1f' if form == "escapes" else ""
    text = "".join(f"Jun {1 + i % 28:2d} 10:{i % 60:02d}:00 host{i % 5} sshd[{i}]: Failed password for "
                   f"user{i % 17}{odd} from 10.0.{i % 256}.{i % 7} port {1024 + i}{end}" for i in range(30000))
    if form == "accent first":
        text = "\u00e9" + text
    elif form == "accent last":
        text += "caf\u00e9\n"
    tracemalloc.start()
    try:
        out = brevora.compress(text)
        held, _ = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert held < len(out) + 100_000
    assert out.isascii() == (form not in ("accent first", "accent last"))
    assert sys.getsizeof(out) == sys.getsizeof(out.encode().decode())
    assert json.loads(out)["metadata"]["original_size"] == len(text.encode())
    # The records restore with LF line ends; compared as one flag, not character by character.
    restored_as_given = brevora.decompress(out).replace("\r\n", "\n") == text.replace("\r\n", "\n")
    assert restored_as_given


@pytest.mark.parametrize(
    "text, message",
    [
        ("{}", "Deserialize error: missing field `tokens` at line 1 column 2"),
        ("", "Deserialize error: EOF while parsing a value at line 1 column 0"),
    ],
)
def test_deserialize_errors(text, message):
    with pytest.raises(ValueError) as info:
        brevora.decompress(text)
    assert str(info.value) == message


def test_trailing_characters():
    out = brevora.compress("some text")
    brevora.decompress(out + " \n\t\r")
    with pytest.raises(ValueError) as info:
        brevora.decompress(out + "x")
    assert str(info.value).startswith("Deserialize error: trailing characters at line 1 column ")


def test_unknown_members_are_ignored():
    record = json.loads(brevora.compress("abc def"))
    record["extra"] = [1, {"a": None}]
    record["dictionary"]["note"] = "x"
    record["metadata"]["note"] = {"deep": [True]}
    assert brevora.decompress(json.dumps(record)) == "abc def"


def test_missing_reference_stays():
    record = json.loads(brevora.compress(""))
    record["tokens"] = [{"Text": "a "}, {"DictRef": "$P7"}, {"Text": "/x"}]
    assert brevora.decompress(json.dumps(record)).startswith("a $P7/x")


def test_hostile_json_does_not_crash():
    for text in ["[" * 10000, "{\"tokens\":" + "[" * 10000, '{"tokens":[{"Text":"\\ud800"}]', "1e999999",
                 '"\\uZZZZ"', '{"tokens":[],"dictionary":{},"metadata":{"original_size":1' + "0" * 50 + "}}"]:
        with pytest.raises(ValueError):
            brevora.decompress(text)


@settings(max_examples=200, deadline=None)
@given(st.text())
def test_any_text_compresses_to_one_line_of_json(text):
    try:
        out = brevora.compress(text)
    except UnicodeEncodeError:
        return
    assert "\n" not in out
    record = json.loads(out)
    assert record["metadata"]["original_size"] == len(text.encode("utf-8"))
    brevora.decompress(out)


def test_nul_bytes_and_all_planes():
    text = "a\x00b\U0001F600\u00e9\U0010FFFD\n"
    out = brevora.compress(text)
    assert json.loads(out)["metadata"]["original_size"] == len(text.encode())
    # The records restore with LF line ends; compared as one flag, not character by character.
    restored_as_given = brevora.decompress(out).replace("\r\n", "\n") == text.replace("\r\n", "\n")
    assert restored_as_given


def test_decompress_by_keyword_and_str_subclass():
    class Sub(str):
        pass

    out = brevora.compress("one line\nand another\n")
    assert brevora.decompress(output_json=out) == brevora.decompress(out)
    assert brevora.decompress(Sub(out)) == brevora.decompress(out)


# Run in a child process: an address-space limit makes the library's own allocation of
# the input copy fail, which unwinds out of the call as a C++ exception.
_UNWIND_CHILD = r"""
import json, resource, sys
import brevora

def vm_size():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

text = "y" * (64 << 20)
brevora.compress("warm up")
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
classes = []
for _ in range(2):
    resource.setrlimit(resource.RLIMIT_AS, (vm_size() + (32 << 20), hard))
    try:
        try:
            brevora.compress(text)
        except Exception as e:
            classes.append(("Exception", type(e).__name__, str(e)))
            continue
    except BaseException as e:
        classes.append(e)
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
first, second = classes
assert isinstance(first, BaseException), classes
cls = type(first)
print(json.dumps({
    "same_class": type(second) is cls,
    "bases": [b.__name__ for b in cls.__bases__],
    "module": cls.__module__,
    "message": str(first),
    "after": json.loads(brevora.compress("still works"))["metadata"]["original_size"],
}))
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="needs /proc and RLIMIT_AS")
def test_failure_that_unwinds_raises_the_dedicated_base_exception():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    proc = subprocess.run([sys.executable, "-c", _UNWIND_CHILD], capture_output=True, text=True, env=env,
                          timeout=120)
    assert proc.returncode == 0, proc.stderr
    result = json.loads(proc.stdout)
    assert result["bases"] == ["BaseException"]  # not caught by `except Exception`
    assert result["same_class"]  # the class is made once
    assert result["module"] == "brevora"
    assert result["message"]  # the failure's own text
    assert result["after"] == len("still works")


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm")
def test_module_exports_only_its_init_function():
    proc = subprocess.run(["nm", "-D", "--defined-only", brevora.__file__], capture_output=True, text=True)
    assert proc.returncode == 0, proc.stderr
    exported = [line.split()[-1] for line in proc.stdout.splitlines() if line.strip()]
    assert exported == ["PyInit_brevora"]


def test_deep_and_long_values_in_unknown_members_are_skipped():
    record = json.loads(brevora.compress("abc"))
    head = json.dumps(record)[:-1]
    for extra in ["[" * 100000 + "]" * 100000, '{"a":' * 100000 + "1" + "}" * 100000,
                  "1" + "0" * 1000000 + ".5e-99999999999", '"' + "\\u00e9" * 100000 + '"']:
        assert brevora.decompress(head + ',"note":' + extra + "}") == "abc"
    with pytest.raises(ValueError) as info:
        brevora.decompress(head + ',"note":' + "[" * 100000 + "}")
    assert str(info.value).startswith("Deserialize error: expected value at line 1 column ")


def _child_output(code):
    """What a fresh interpreter that imports this module prints running `code`."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="needs /proc")
def test_import_starts_no_threads():
    child = (
        "import os\n"
        "before = len(os.listdir('/proc/self/task'))\n"
        "import brevora\n"
        "after_import = len(os.listdir('/proc/self/task'))\n"
        "brevora.compress('x')\n"
        "after_call = len(os.listdir('/proc/self/task'))\n"
        "print(before, after_import, after_call)\n"
    )
    before, after_import, after_call = map(int, _child_output(child).split())
    assert after_import == before
    assert after_call >= after_import


_SMALL_DECOMPRESS_CHILD = """
import json, os, brevora
maps = {name: {} for name in ("paths", "packages", "macros", "files", "directories", "flags", "custom", "aliases")}
maps["paths"] = {"$P1": "/src"}
metadata = {"original_size": 0, "compressed_size": 0, "original_tokens": 0, "compressed_tokens": 0, "token_savings": 0,
            "compression_ratio": 1.0, "token_ratio": 1.0, "slice_count": 0, "processing_time_ms": 0,
            "order_info": None, "base_timestamp": None}
record = json.dumps({"tokens": [{"Text": "a "}, {"DictRef": "$P1"}], "dictionary": maps, "metadata": metadata})
before = len(os.listdir("/proc/self/task"))
restored = brevora.decompress(record)
print(before, len(os.listdir("/proc/self/task")), restored)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="needs /proc")
def test_decompress_of_a_small_record_starts_no_threads():
    before, after, restored = _child_output(_SMALL_DECOMPRESS_CHILD).split(maxsplit=2)
    assert after == before
    assert restored == "a /src\n"


_EXPANDING_DECOMPRESS_CHILD = """
import json, os, brevora
maps = {name: {} for name in ("paths", "packages", "macros", "files", "directories", "flags", "custom", "aliases")}
maps["paths"] = {"$P1": "/src/" + "x" * 60000}
metadata = {"original_size": 0, "compressed_size": 0, "original_tokens": 0, "compressed_tokens": 0, "token_savings": 0,
            "compression_ratio": 1.0, "token_ratio": 1.0, "slice_count": 0, "processing_time_ms": 0,
            "order_info": None, "base_timestamp": None}
record = json.dumps({"tokens": [{"DictRef": "$P1"}, {"Text": "\\n"}] * 80, "dictionary": maps, "metadata": metadata})
before = len(os.listdir("/proc/self/task"))
restored = brevora.decompress(record)
print(len(record), before, len(os.listdir("/proc/self/task")), len(restored),
      restored == ("/src/" + "x" * 60000 + "\\n") * 80)
"""


def test_a_short_record_that_restores_a_large_text_runs_with_the_workers_started():
    # The workers start ahead of a call whose text may grow to the size restored in pieces, not
    # in its middle.
    size, before, after, restored_size, whole = _child_output(_EXPANDING_DECOMPRESS_CHILD).split()
    assert int(size) < 1 << 20 and int(restored_size) > 4 << 20
    assert whole == "True"
    if (os.cpu_count() or 1) > 1:
        assert int(after) > int(before)
