"""decompress(compress(text)) gives the text back: short, sequential and parallel bodies."""
import json
import re
import string

import pytest
from hypothesis import given, settings, strategies as st

import brevora
from support import assert_same_text

WORDS = st.text(alphabet=string.ascii_letters, min_size=1, max_size=10)
LINES = st.lists(
    st.lists(WORDS, min_size=1, max_size=6).map(" ".join), min_size=1, max_size=300, unique=True
)


def build_text(lines, blank_after, final_line_feed):
    parts = []
    for line, blank in zip(lines, blank_after):
        parts.append(line)
        if blank:
            parts.append("")
    text = "\n".join(parts)
    return text + "\n" if final_line_feed else text


def round_trip(text):
    record = brevora.compress(text)
    return brevora.decompress(record), json.loads(record)


def restored_form(text, restored):
    """What decompress gives back for `text`: the text itself, or, where the VCS plugin's plain
    line pass took a text that opens with a tool's command word ("az /home/a"), a "$VCS" line
    before it and a line feed after its last line (its lines here hold no run of blank lines to
    shrink)."""
    if restored.startswith("$VCS ") and not text.startswith("$VCS "):
        header = restored.partition("\n")[0]
        return header + "\n" + text + ("" if text.endswith("\n") else "\n")
    return text


@settings(max_examples=150, deadline=None)
@given(data=st.data())
def test_distinct_lines_round_trip(data):
    lines = data.draw(LINES)
    blank_after = data.draw(st.lists(st.booleans(), min_size=len(lines), max_size=len(lines)))
    final_line_feed = data.draw(st.booleans())
    text = build_text(lines, blank_after, final_line_feed)
    restored, record = round_trip(text)
    assert restored == restored_form(text, restored)
    assert record["metadata"]["original_size"] == len(text.encode())


def numbered_word(i):
    word = ""
    while True:
        word += string.ascii_lowercase[i % 26]
        i //= 26
        if i == 0:
            return word


def test_three_megabytes_take_the_parallel_body_and_round_trip():
    lines = []
    size = 0
    i = 0
    while size < 3 * 1024 * 1024:
        line = f"entry {numbered_word(i)} of the generated log"
        lines.append(line)
        size += len(line) + 1
        if i % 9 == 4:
            lines.append("")
            size += 1
        i += 1
    text = "\n".join(lines) + "\n"
    restored, record = round_trip(text)
    assert restored == text
    # The parallel body counts the input lines it read, as the sequential body does.
    assert record["metadata"]["slice_count"] == len(lines)


def test_repeated_lines_become_block_references():
    block = ["the same first line here", "the same second line here", "", "a third one that repeats"]
    text = "\n".join(block * 200 + ["unique tail line"]) + "\n"
    restored, record = round_trip(text)
    assert restored == text
    assert any("DictRef" in token for token in record["tokens"])
    assert record["metadata"]["compressed_size"] < len(text)


def without_time(record):
    record = json.loads(record)
    del record["metadata"]["processing_time_ms"]
    return record


def build_log_lines(count):
    lines = []
    for i in range(count):
        kind = i % 5
        if kind == 0:
            lines.append(f"gcc -O2 -I/usr/include/depth{i % 40} -c /work/src/deep/tree/module{i}.c -o /work/out/m{i}.o")
        elif kind == 1:
            lines.append(f"/work/src/deep/tree/module{i}.c:12:5: warning: unused variable 'x{i}'")
        elif kind == 2:
            lines.append("[ 50%] Building C object CMakeFiles/app.dir/main.c.o")
        elif kind == 3:
            lines.append("")
        else:
            lines.append(f"plain note {i} done")
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("lines", [10, 200, 5000])
def test_equal_inputs_give_equal_records(lines):
    # Short and sequential bodies: the whole record apart from the time it took.
    text = build_log_lines(lines)
    assert len(text) < 1 << 20
    assert without_time(brevora.compress(text)) == without_time(brevora.compress(text))


def test_parallel_body_restores_equal_inputs_alike():
    # Workers race for the first registration of a shared entry, so reference numbers and which
    # occurrence of a repeated line stays text may differ between calls; the text may not.
    text = build_log_lines(50000)
    assert len(text) >= 1 << 20
    for record in (brevora.compress(text), brevora.compress(text)):
        assert brevora.decompress(record) == text
        record = json.loads(record)
        assert record["metadata"]["slice_count"] == text.count("\n")
        assert record["metadata"]["original_size"] == len(text)


@pytest.mark.parametrize("final_line_feed", [True, False])
def test_diagnostic_lines_keep_the_line_structure(final_line_feed):
    # Paragraphs holding compiler diagnostics go to a plugin that ends its output with a line
    # feed of its own; no blank line may appear behind them. The build-log plugin writes its
    # steps as records and closes a paragraph with a summary of its own: apart from those
    # summaries every line comes back in its place, itself or as its record.
    lines = []
    for i in range(400):
        lines.append(f"[{i}/400] Building CXX object CMakeFiles/core.dir/home/user/project/src/m{i % 9}/f{i}.cpp.o")
        if i % 5 == 0:
            lines.append(f"error: /home/user/project/src/module{i % 7}/file{i}.cpp:{i}: expected ';' before '}}' token")
        if i % 11 == 0:
            lines.append("")
    text = "\n".join(lines) + ("\n" if final_line_feed else "")
    restored = brevora.decompress(brevora.compress(text))
    assert restored.endswith("\n") == final_line_feed
    kept = [line for line in restored.split("\n") if not line.startswith(("[SUMMARY] ", "[DIAG] "))]
    assert len(kept) == len(text.split("\n"))
    for line, back in zip(text.split("\n"), kept):
        step = re.match(r"\[(\d+/400)\] Building CXX object (.*)$", line)
        assert back == line or (step and back == f"$NINJA {step[1]} CXX {step[2]}"), (line, back)


def distinct_lines(size, stem):
    lines = []
    total = 0
    i = 0
    while total < size:
        line = f"{stem} {numbered_word(i)} of the padding"
        lines.append(line)
        total += len(line) + 1
        i += 1
    return "\n".join(lines) + "\n"


COMPILE_LINE = "/usr/bin/gcc -O2 -DVERSION=1.2.3 -I/usr/local/include -c src/main.c -o build/main.o\n"

# Texts that write references of their own beside lines that make the dictionary hand out
# references: a compile command ("$C", and "$M" for its flags) and recurring paths ("$P").
SELF_REFERENCING = [
    COMPILE_LINE + "echo $M1 and $C1\n",
    COMPILE_LINE + "export PATH=$P1:$PATH\n"
    + "".join(f"cp /home/user/projects/service/module{i}/config.yaml $D2/backup{i}\n" for i in range(6))
    + "awk '{ print $M3 }' /var/log/service/app.log\n",
    COMPILE_LINE + "python3 -c 'print(\"$P1 $PK1 $C2 $M2\")' /home/user/projects/service/main.py\n",
]


@pytest.mark.parametrize("body", ["short", "sequential", "parallel"])
@pytest.mark.parametrize("text", SELF_REFERENCING)
def test_references_written_in_the_input_come_back_as_written(text, body):
    if body == "sequential":
        text = text + distinct_lines(3000, "pad")
    elif body == "parallel":
        text = distinct_lines(1500000, "pre") + "\n" + text + distinct_lines(1500000, "post")
    restored, record = round_trip(text)
    assert restored == text
    assert record["dictionary"]["macros"] and record["dictionary"]["flags"]


# A path whose reference would run into the character after it stays as written.
@pytest.mark.parametrize("glued", ["\u00b2", "\u00bd", "\u2460", "\u24b6"])
def test_no_reference_before_a_character_that_continues_it(glued):
    text = f"x /verylongfilename{glued} y\n"
    restored, record = round_trip(text)
    assert restored == text
    assert record["tokens"] == [{"Text": text}]


@pytest.mark.parametrize("text, restored", [
    ("took [10ms]\n", "took [10ms]\n"),
    ("GET /a 200 [15ms]\n", "GET /a 200 [15ms]\n"),
    ("[250ms: x\n", "[250ms: x\n"),
    ('printf("\\033[0m");\n', 'printf("\\033[0m");\n'),
    ("echo -e '\\e[1mbold\\e[0m'\n", "echo -e '\\e[1mbold\\e[0m'\n"),
    ("timeout [5m]\n", "timeout [5m]\n"),
    ("[31mred[0m\n", "red\n"),
    ("\x1b[31mred\x1b[0m\n", "red\n"),
    ("a[1m][b\n", "a][b\n"),
])
def test_bare_colour_codes_go_and_text_that_looks_like_them_stays(text, restored):
    assert round_trip(text)[0] == restored


def stamped_text(size):
    text = distinct_lines(size // 2, "before")
    text += "\n[2024-01-02T03:04:05.500Z] stage one\n"
    text += distinct_lines(size // 8, "after")
    return text + distinct_lines(size - len(text), "tail")


def test_base_timestamp_agrees_below_and_above_the_parallel_threshold():
    # Both bodies report the same base: none, or the one time stamp of the text when the plugin
    # that claims its slice converts time stamps (gcc_log does, for a slice naming "gcc").
    bases = [json.loads(brevora.compress(stamped_text(size)))["metadata"]["base_timestamp"]
             for size in (999 * 1024, 1400 * 1024)]
    assert bases[0] == bases[1]
    assert bases[0] in (None, "2024-01-02T03:04:05.500+00:00")


PATH_WORDS = st.builds(
    lambda parts, name: "/" + "/".join(parts) + "/" + name,
    st.lists(st.sampled_from(["home", "user", "project-alpha", "src", "build", "verylongdirectory"]),
             min_size=1, max_size=4),
    st.text(alphabet=string.ascii_lowercase + ".", min_size=1, max_size=8),
)
REFERENCE_WORDS = st.builds(
    lambda prefix, number, tail: f"${prefix}{number}{tail}",
    st.sampled_from(["P", "PK", "M", "C", "D"]),
    st.integers(min_value=0, max_value=40),
    st.sampled_from(["", "/x", "x", "_", ":", "\u00b2", "\u00e9"]),
)
UNICODE_WORDS = st.text(alphabet="\u00b2\u00bd\u2460\u24b6\u00e9\u0663\u6f22\u00df\u03a9", min_size=1, max_size=4)
ANY_WORD = st.one_of(PATH_WORDS, REFERENCE_WORDS, UNICODE_WORDS, WORDS)
GLUED_WORDS = st.one_of(ANY_WORD, st.tuples(ANY_WORD, ANY_WORD).map("".join))
REFERENCE_LINES = st.lists(
    st.lists(GLUED_WORDS, min_size=1, max_size=6).map(" ".join), min_size=1, max_size=200, unique=True
)


@settings(max_examples=150, deadline=None)
@given(lines=REFERENCE_LINES, final_line_feed=st.booleans())
def test_paths_references_and_unicode_words_round_trip(lines, final_line_feed):
    text = "\n".join(lines) + ("\n" if final_line_feed else "")
    restored = round_trip(text)[0]
    assert restored == restored_form(text, restored)


def test_text_opening_with_a_tool_word_comes_back_in_the_plain_line_form():
    for text in ("az /home/a\n\u00b2", "az /home/a\n\u00b2\n"):
        assert round_trip(text)[0] == "$VCS git\naz /home/a\n\u00b2\n"


def log_with_repeated_blocks(size):
    """Lines whose restored form depends on which occurrence of them stays text: tabs, trailing
    blanks and time stamps are changed by the cleaner, a reference restores them exactly."""
    parts, total, i = [], 0, 0
    while total < size:
        block = f"step {i} of the build ran\n"
        if i % 5 == 0:
            block += "\tindented\twith tabs and trailing blanks   \n"
        if i % 7 == 0:
            block += "[2024-01-02T03:04:05Z] the same stamped line again\n"
        if i % 11 == 0:
            block += "make[2]: Leaving directory '/home/user/prøject/build'\n"
        if i % 97 == 0:
            block += "\n"
        parts.append(block)
        total += len(block)
        i += 1
    return "".join(parts)


def build_log_with_paths(size):
    """A C/C++ build log whose chunks all register paths, with legends that list and group the
    references of a slice by their numbers."""
    modules = ["core", "net", "storage", "render"]
    subdirs = ["detail", "impl", "platform/linux", "api/v2"]
    parts, total, i = [], 0, 0
    while total < size:
        module, file = modules[i % 4], f"{subdirs[i // 4 % 4]}/unit{i % 97}"
        obj = f"src/{module}/CMakeFiles/{module}.dir/{file}.cpp.o"
        source = f"/home/build/work/project/src/{module}/{file}.cpp"
        block = f"[ {i // 1000 % 100}%] Building CXX object {obj}\n"
        if i % 3 == 0:
            block += (f"/usr/bin/c++ -I/home/build/work/project/src -I/home/build/work/project/third_party/"
                      f"{module}/include -O2 -o {obj} -c {source}\n")
        if i % 11 == 0:
            block += f"{source}:{10 + i % 900}:5: error: use of undeclared identifier 'tmp'\n"
        parts.append(block)
        total += len(block)
        i += 1
    return "".join(parts)


@pytest.mark.parametrize("make", [log_with_repeated_blocks, build_log_with_paths])
def test_every_call_gives_one_record_and_one_restored_text(make):
    # Which occurrence of a repeated block stays text is settled in input order, and each chunk
    # numbers what it registers on its own, so the parallel body gives one answer whatever its
    # workers do.
    text = make(3_000_000)
    assert len(text.encode()) > 1 << 20
    records, restored = set(), set()
    for _ in range(20):
        out = brevora.compress(text)
        restored.add(brevora.decompress(out))
        record = json.loads(out)
        record["metadata"]["processing_time_ms"] = 0  # a timing, never the same twice
        records.add(json.dumps(record))
    assert len(records) == 1
    assert len(restored) == 1


def svg_line():
    """One line of SVG markup of about 4.9 KB, as an editor or a build step prints an icon."""
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">']
    i = 0
    while sum(map(len, parts)) < 4900:
        parts.append(f'<path d="M{i} {i * 3 % 97}L{i * 7 % 131} {i * 11 % 89}Z" fill="#{i * 12345 % 0xffffff:06x}"/>')
        i += 1
    return "".join(parts) + "</svg>\n"


def long_setting_line():
    return "".join(f"item{i}=value{i * 7};" for i in range(8000))[:100_000] + "\n"


def twenty_line_block():
    return "".join(f"line {j} of the repeated block: status ok, count {j * 3}\n" for j in range(20))


# Texts above 1 MiB that shrink to records many times smaller (by more than the 64-fold that a
# record's length alone lets a restored text grow), and one that shrinks less; each holds nothing
# the cleaner changes, so it comes back as it is.
REPETITIVE_TEXTS = {
    "SVG line 800 times": (lambda: svg_line() * 800, True),
    "100 KB line 200 times": (lambda: long_setting_line() * 200, True),
    "20-line block 50,000 times": (lambda: twenty_line_block() * 50_000, False),
}


@pytest.mark.parametrize("name", REPETITIVE_TEXTS)
def test_repetitive_texts_above_a_mebibyte_round_trip(name):
    make, shrinks_past_the_record_length = REPETITIVE_TEXTS[name]
    text = make()
    assert len(text) > 1 << 20
    record = brevora.compress(text)
    if shrinks_past_the_record_length:
        assert len(text) > 64 * len(record) + (1 << 20)
    assert json.loads(record)["metadata"]["original_size"] == len(text)
    assert_same_text(brevora.decompress(record), text)


def test_redacted_text_restores_beyond_the_size_it_states():
    # Each redacted value comes back as a marker longer than itself, far beyond an eighth more than
    # the text: such a record holds every line it redacts, and its own length lets it grow that far.
    text = "password=b\n" * 1_000_000
    record = brevora.compress(text)
    restored = brevora.decompress(record)
    assert len(restored) > len(text) + len(text) // 8 + (1 << 20)
    assert restored.count("password=[SEC]\n") == 1_000_000
    # Beside them only the legend lines that name the marker.
    assert all(line.startswith("[legend] [SEC]=") for line in restored.replace("password=[SEC]\n", "").splitlines())
