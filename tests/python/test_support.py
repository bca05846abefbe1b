"""The helpers of support.py that the plugin tests build on."""
import pytest

import support
from support import compress_and_restore, fixture_files, read_fixture


def test_compress_and_restore_gives_the_token_text_and_the_restored_text():
    text = "".join(f"linked /home/builder/work/project/out/lib_{i}.so\r\n" for i in range(6))
    result = compress_and_restore(text)
    assert "$P" in result.compressed
    assert result.record["dictionary"]["paths"]
    assert result.restored == text.replace("\r\n", "\n")


def test_fixture_files_skip_the_readme_and_the_script(tmp_path, monkeypatch):
    area = tmp_path / "tool"
    area.mkdir()
    for name, data in [("b.log", b"two\r\n"), ("a.txt", b"one"), ("README.md", b"how"), ("make_fixtures.sh", b"")]:
        (area / name).write_bytes(data)
    monkeypatch.setattr(support, "DATA_DIR", tmp_path)
    assert [path.name for path in fixture_files("tool")] == ["a.txt", "b.log"]
    assert read_fixture("tool/b.log") == "two\r\n"


def test_the_data_folder_describes_its_layout():
    assert "make_fixtures" in read_fixture("README.md")


def _quadratic(text):
    """Counts, from every place in `text`, the letters after it: the square of the text's length."""
    return sum(text.count("x", start) for start in range(len(text)))


def test_a_cost_that_grows_with_the_square_of_the_input_fails_the_linear_check():
    with pytest.raises(AssertionError, match="times as long"):
        support.assert_grows_linearly("x" * 3000, "x" * 12000, _quadratic)


def test_a_cost_that_grows_with_the_input_passes_the_linear_check():
    support.assert_grows_linearly("x" * 250000, "x" * 1000000, lambda text: text.count("x"))
