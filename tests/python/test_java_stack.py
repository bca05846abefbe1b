"""JVM stack traces end to end: the records of each fixture of tests/data/java_stack, the header and
cause lines decompress writes back, the folded repeats, and a trace that comes back byte for byte."""
import pytest

from support import compress_and_restore, fixture_files, read_fixture

FIXTURES = [path.name for path in fixture_files("java_stack")]


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_becomes_records_that_restore(name):
    text = read_fixture(f"java_stack/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert "\n$JST|" in result.compressed
    assert len(result.compressed) < len(text)
    for line in text.splitlines():
        if line.startswith(("Exception in thread", "Caused by: ")):
            assert f"\n{line}\n" in "\n" + result.restored, line
    assert "$J" not in result.restored and "$PK" not in result.restored


@pytest.mark.parametrize(
    "name, folded",
    [
        ("recursion.log", "[STACK] 26 frames (first 20 shown, 6 omitted)"),
        ("workers.log", "[DUPLICATE] Same exception occurred 3 times (first shown)"),
        ("resources.log", "[SUPPRESSED] 2 exceptions (details omitted)"),
        ("checkout.log", "[SUMMARY] 1 exceptions: 1 IllegalStateException"),
    ],
)
def test_folded_fixtures_say_what_they_left_out(name, folded):
    text = read_fixture(f"java_stack/{name}")
    result = compress_and_restore(text)
    assert f"\n{folded}\n" in result.restored
    first_suppressed = next((line for line in text.splitlines() if "Suppressed: " in line), None)
    if first_suppressed:
        assert first_suppressed in result.restored


def test_a_trace_comes_back_byte_for_byte_with_its_summary():
    text = (
        'Exception in thread "main" java.lang.IllegalStateException: checkout failed\n'
        "\tat com.example.shop.Checkout.main(Checkout.java:24)\n"
        "\tat java.base/java.lang.Thread.run(Thread.java:840)\n"
        "Caused by: java.io.UncheckedIOException: price list unavailable\n"
        "\tat com.example.shop.Checkout.total(Checkout.java:16)\n"
        "\tat com.example.shop.Checkout.main(Checkout.java:22)\n"
        "\t... 1 more\n"
    )
    result = compress_and_restore(text)
    assert '$JEX|Exception in thread "main" |' in result.compressed and "\n$JCB|" in result.compressed
    assert result.restored == text + "[SUMMARY] 1 exceptions: 1 IllegalStateException\n"
