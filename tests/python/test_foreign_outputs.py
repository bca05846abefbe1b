"""Real outputs whose lines hold words that other plugins use (tests/data/foreign): none of them
loses a line to a plugin not made for it. Each line that is not blank comes back, in the form the
generic cleaner leaves it, except in the outputs that their own plugin summarises by design
(below); plugin_routing_test checks that only that plugin rewrites them. Checked as users feed
them: read as bytes and as Python text, with CR LF line ends, and repeated past 2048 bytes (cut
into paragraph slices) and past 1 MiB (parallel)."""
import pytest

from support import compress_and_restore, fixture_files, tidied_lines

SLICED_SIZE = 2048
PARALLEL_SIZE = 1 << 20

# The outputs that the plugin of their format summarises, and what it leaves out.
SUMMARISED = {
    "cargo_test_panic.txt": "a cargo test run becomes its counts, its failures and rustc's diagnostics without "
                            "their code excerpts",
    "rust_backtrace.txt": "rustc's warning before the panic loses its code excerpt",
    "pytest_param_ids.txt": "a pytest run becomes its counts and its failure lines",
    "pytest_junit.xml": "a JUnit report becomes a summary record and one record per failed test",
    "eslint.sarif": "a SARIF file becomes a summary record and its results",
}

OUTPUTS = [path for path in fixture_files("foreign") if path.name not in SUMMARISED]


def as_fed(path, way):
    """The output as a user feeds it to compress."""
    if way == "text mode":
        with open(path, encoding="utf-8") as file:
            return file.read()
    text = path.read_bytes().decode("utf-8")
    if way == "CR LF":
        return text.replace("\r\n", "\n").replace("\n", "\r\n")
    if way == "past 2048 bytes":
        return text * (SLICED_SIZE // len(text.encode()) + 1)
    return text


def lost_lines(text):
    restored = set(tidied_lines(compress_and_restore(text).restored))
    return [line for line in dict.fromkeys(tidied_lines(text)) if line not in restored]


def test_the_summarised_outputs_are_in_the_folder():
    assert set(SUMMARISED) <= {path.name for path in fixture_files("foreign")}


@pytest.mark.parametrize("path", OUTPUTS, ids=lambda path: path.name)
@pytest.mark.parametrize("way", ["as bytes", "text mode", "CR LF", "past 2048 bytes"])
def test_every_line_of_a_foreign_output_comes_back(path, way):
    assert lost_lines(as_fed(path, way)) == []


def test_the_outputs_joined_past_1_mib_keep_every_line():
    text = "".join(as_fed(path, "as bytes").rstrip("\n") + "\n\n" for path in OUTPUTS)
    assert lost_lines(text * (PARALLEL_SIZE // len(text.encode()) + 1)) == []
