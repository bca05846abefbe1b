"""Terminal transcripts, source code, SQL dumps, protoc output, game-engine logs and file
listings end to end: each fixture of tests/data comes out in the form of the plugin that wins it."""
import json
import re

import pytest

import brevora
from support import compress_and_restore, fixture_files, read_fixture


def test_transcript_folds_prompts_and_squeezes_listings():
    result = compress_and_restore(read_fixture("shell_session/listings.txt"))
    lines = result.compressed.splitlines()
    assert "nobody@devbox:~$  [3 empty prompts skipped]" in lines
    assert "-rw-r--r-- 1 nobody root 53 Dec 12 09:20 build.sh" in lines
    assert lines[-3:] == ["nobody@devbox:~$ whoami", "nobody", "nobody@devbox:~$ "]


def test_transcript_counts_progress_and_keeps_tar_errors():
    text = read_fixture("shell_session/tar_curl.txt")
    result = compress_and_restore(text)
    assert "  [... compressed 1 progress bar updates ...]\n" in result.compressed
    assert "12.0M" not in result.compressed
    for line in text.splitlines():
        if line.startswith("tar: "):
            assert line + "\n" in result.compressed
            assert line + "\n" in result.restored


def test_trace_lines_start_blocks_and_keep_their_text():
    text = read_fixture("shell_session/bash_trace.txt")
    assert compress_and_restore(text).restored == text


def test_env_values_that_look_secret_are_masked():
    # The listing names a path, which the path plugin would take with its secrets.
    result = compress_and_restore(read_fixture("shell_session/env_grep.txt"))
    assert "DB_PASS=[REDACTED]\n" in result.compressed
    assert "HOME=/home/dev\n" in result.restored
    assert "fake-pw-1" not in result.compressed


def test_env_listing_with_a_token_goes_to_the_privacy_plugin():
    text = read_fixture("shell_session/env_grep.txt").replace(
        "HOME=/home/dev\n", "GITHUB_TOKEN=ghp_FAKEfake0000FAKEfake1111FAKE\n")
    result = compress_and_restore(text)
    assert "ghp_FAKE" not in result.compressed
    assert "[REDACTED]" not in result.compressed  # redacted by its rules, not masked


@pytest.mark.parametrize("name", ["inventory_cache.cpp", "release_lock.sh"])
def test_source_code_round_trips_through_its_compact_form(name):
    text = read_fixture(f"smart_code/{name}")
    result = compress_and_restore(text)
    assert result.compressed.startswith(f"$CODE|{text.count(chr(10))}\n")
    assert "$S|4" in result.compressed
    assert result.record["dictionary"]["packages"]
    assert len(result.compressed) < len(text)
    assert result.restored == text


def test_shell_script_keeps_its_dollars_apart_from_the_markers():
    text = read_fixture("smart_code/release_lock.sh")
    result = compress_and_restore(text)
    assert "$$$$" in result.compressed and "'$$S|3'" in result.compressed
    assert "'$S|3'" in result.restored and '"$$ $marker"' in result.restored


def test_source_with_three_assignments_goes_to_the_toml_plugin_and_round_trips():
    text = read_fixture("smart_code/report_builder.py")
    result = compress_and_restore(text)
    assert not result.compressed.startswith("$CODE|")
    assert result.restored == text


@pytest.mark.parametrize("final_line_feed", [True, False])
def test_build_log_with_dollar_markers_restores_unchanged(final_line_feed):
    # Another plugin writes this text; restoring runs the code plugin's decompress over it too.
    text = ("cc -o /work/build/app /work/src/main.c\n"
            "recipe: echo $$ > /work/build/pid; printf '$S|12' '$PK1' '$$$$'\n"
            "make: leaving directory '/work/build'")
    text += "\n" if final_line_feed else ""
    result = compress_and_restore(text)
    assert not result.compressed.startswith("$CODE|")
    assert "echo $$ >" in result.compressed
    assert result.restored == text


def test_sqlite_dump_loses_its_long_value_list_and_literals():
    result = compress_and_restore(read_fixture("sql/sqlite_dump.sql"))
    assert "INSERT INTO orders VALUES(... 264 bytes truncated ...);\n" in result.compressed
    assert "INSERT INTO orders VALUES(?,'?',?,'?');\n" in result.compressed
    assert "Brien" not in result.compressed and "Delivery" not in result.compressed


def test_pg_dump_goes_to_the_sql_plugin_whatever_its_values_say():
    # "Delivery note: ..." inside a value is no compiler's note.
    result = compress_and_restore(read_fixture("sql/pg_dump_inserts.sql"))
    assert "INSERT INTO public.orders VALUES (... 267 bytes truncated ...);\n" in result.compressed
    assert "INSERT INTO public.orders VALUES (?, '?', ?, NULL);\n" in result.compressed
    assert "Delivery" not in result.compressed
    assert "\\restrict ssPTIdRW0dNKbDQicaeHYcwNgM1dhYHfD4jj5IG79pdwlms4Apf06wobxkdx65B\n" in result.restored


DIAGNOSTIC = re.compile(r"^(\S+\.proto):(\d+):(?:\d+:)?\s*(.+)$")


@pytest.mark.parametrize("path", fixture_files("protobuf"), ids=lambda path: path.name)
def test_every_protoc_error_survives(path):
    text = read_fixture(f"protobuf/{path.name}")
    result = compress_and_restore(text)
    for line in text.splitlines():
        match = DIAGNOSTIC.match(line)
        if match and not match.group(3).startswith("warning:"):
            file, number, message = match.groups()
            assert any(f"{file}:{number}:" in kept and message in kept for kept in result.restored.splitlines()), line


def test_protoc_run_becomes_counts_and_listed_diagnostics():
    # Seven warnings fill the six listed lines; the errors, written without a kind word, follow.
    result = compress_and_restore(read_fixture("protobuf/errors_and_warning.txt"))
    lines = result.restored.splitlines()
    assert lines[0].startswith("$ protoc --cpp_out=out item.proto")
    assert lines[1:4] == ["PROTOC: 2 errors, 7 warnings", "warning item.proto:3: Import money.proto is unused.",
                          "warning shelf.proto:3: Import money.proto is unused."]
    assert "carrier.proto:3" not in result.restored.split("\n", 1)[1]
    assert lines[-2:] == ['error invoice.proto:4: "Customer" is not defined.',
                          'error invoice.proto:5: "Line" is not defined.']
    assert len(result.compressed) < len(read_fixture("protobuf/errors_and_warning.txt"))


def test_protoc_version_run_keeps_the_version_line():
    result = compress_and_restore(read_fixture("protobuf/version.txt"))
    assert result.compressed == "$ protoc --version\nlibprotoc 3.21.12\n"


def test_unreal_log_folds_asset_loading_and_moves_guids_to_the_dictionary():
    text = read_fixture("unity_unreal/unreal_editor.log")
    result = compress_and_restore(text)
    assert "[ENGINE_ASSETS: 7 objects loaded]\n" in result.compressed
    assert "8C5F0A3E4B2D4F1A9E7C6B5A4D3C2B1A" not in result.compressed
    assert result.compressed.count("$M") == 2
    assert "8C5F0A3E4B2D4F1A9E7C6B5A4D3C2B1A from /Game/Environment/Trees/Pine_04.uasset" in result.restored
    assert "LogUObject: Error: Failed to find object 'Class /Script/Arena.ArenaGameMode'" in result.restored


def test_unity_log_compacts_paths_and_restores():
    text = read_fixture("unity_unreal/unity_editor.log")
    result = compress_and_restore(text)
    assert "Loading $P" in result.compressed
    assert result.restored == text


def test_object_store_listing_becomes_squeezed_entries():
    result = compress_and_restore(read_fixture("ls_listing/object_store.txt"))
    lines = result.compressed.splitlines()
    assert lines[:3] == ["$ storage ls --recursive --human=false backups/", "[LS] 8 entries",
                         "2024-05-01 02:00:13 104857600 backups/db/2024-05-01.sql.gz"]
    assert "2024-05-05 03:00:01 7340032 backups/media/thumbnails 2024-05.tar" in lines
    assert lines[-2:] == ["Total Objects: 8", "Total Size: 584974384"]


def record_with_text(text):
    record = json.loads(brevora.compress("x"))
    record["tokens"] = [{"Text": text}]
    return json.dumps(record)


def test_damaged_code_regions_fail_or_stay_but_never_exhaust_memory():
    with pytest.raises(RuntimeError, match="Decompression error"):
        brevora.decompress(record_with_text("$CODE|1\nfoo$S|99999999999\n"))
    for text in ["$CODE|1000000000000000000\n$$x\n", "$CODE|99999999999999999999999\n$$x\n"]:
        assert brevora.decompress(record_with_text(text)) == text


@pytest.mark.parametrize("text", [
    "SELECT a FROM t WHERE b = '" + "x'" * 100_000 + "\n",
    "INSERT INTO t VALUES (" + "'" * 100_001 + "\n",
    "dev@box:~$ env\nSECRET_KEY=" + "\u00e9" * 500_000 + "\n",
    "dev@box:~$ \n" * 100_000,
    "const " + "a  " * 3_400_000,
])
def test_hostile_inputs_compress_and_restore(text):
    record = brevora.compress(text)
    brevora.decompress(record)
