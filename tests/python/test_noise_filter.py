"""Terminal noise through compress: progress displays, status-line runs, hexadecimal dumps,
binary data and colour codes shrink, and the lines that matter survive."""
import pytest

from support import DATA_DIR, compress_and_restore, read_fixture


def compressed(text):
    result = compress_and_restore(text)
    return result.record, result.restored


# The wget, dd and doxygen logs name paths ("/dev/null", "GB/s", "/tmp/docs"), so the path
# plugin outranks the noise filter on them; their last states survive all the same.
@pytest.mark.parametrize(
    "name,kept,shrinks",
    [
        ("wget_progress.txt", ["200 OK", "/dev/null           100%[===================>]", "saved [3145728/3145728]"], False),
        ("curl_progress.txt", ["100 3072k  100 3072k    0     0  1030k"], True),
        ("dd_progress.txt", ["150000+0 records out"], False),
        ("doxygen_generating.txt", ["Generating style sheet... (and 30 similar lines suppressed)", "finished..."],
         False),
        ("xxd_dump.txt", ["[HEX_DUMP: 256 chars]"], True),
    ],
)
def test_noise_fixtures_keep_their_last_state(name, kept, shrinks):
    text = read_fixture("noise_filter/" + name)
    out, restored = compressed(text)
    meta = out["metadata"]
    assert meta["compressed_tokens"] <= meta["original_tokens"]
    if shrinks:
        assert meta["compressed_tokens"] < meta["original_tokens"] // 2
        assert "\r" not in restored
    for line in kept:
        assert line in restored


HEX_RUN = "3f" * 70


# The noise filter folds only the slices it takes: lines that name paths go to the path pass, and a
# hexadecimal run amid other words (a commit's hash) gives it no slice.
@pytest.mark.parametrize("text, restored", [
    ("make docs\n" + "".join(f"Generating page{i}.html\n" for i in range(8)) + "done\n",
     "make docs\nGenerating page0.html (and 7 similar lines suppressed)\ndone\n"),
    ("make docs\n" + "".join(f"Generating docs/html/page{i}.html\n" for i in range(8)) + "done\n", None),
    ("dump:\n" + HEX_RUN + "\n", "dump:\n[HEX_DUMP: 140 chars]\n"),
    ("commit " + HEX_RUN + " fixes: the cache\n", None),
], ids=["noise_run", "noise_run_of_paths", "hex_line", "hex_run_amid_words"])
def test_the_noise_filter_folds_only_the_slices_it_takes(text, restored):
    assert compress_and_restore(text).restored == (text if restored is None else restored)


def test_four_kilobytes_of_an_executable_become_one_summary_line():
    blob = (DATA_DIR / "noise_filter" / "executable_head.bin").read_bytes().decode("latin-1")
    out, restored = compressed(blob)
    assert restored.startswith("[BINARY_DATA: Size=")
    assert "\n" not in restored.strip()
    assert out["metadata"]["compressed_size"] < 80


def test_a_spinner_backspace_leaves_a_long_log_readable():
    log = "waiting |\b/\b-\b\\\b done\n"
    log += "".join(f"step {i}: compiling unit {i}\n" for i in range(200))
    log += "error: unit 7 failed to link\n"
    _, restored = compressed(log)
    assert "BINARY_DATA" not in restored
    assert "error: unit 7 failed to link" in restored


def test_colour_diagnostics_lose_their_escapes_and_keep_every_error_line():
    log = read_fixture("ansi_cleaner/gcc_color.log")
    out, restored = compressed(log)
    assert "\x1b" not in restored
    # The build-log plugin writes each diagnostic as its "$GCC" record: file, line, column, message.
    assert "broken.c:8:12 error \u2018undefined_name\u2019 undeclared" in restored
    assert "warning initialization of \u2018int\u2019 from \u2018char *\u2019" in restored
    assert out["metadata"]["compressed_size"] < len(log.encode())
