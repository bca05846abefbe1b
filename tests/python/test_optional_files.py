"""The optional user files of the current directory (the redaction rules and allowlist, the vcs
override files) are looked at on every call: what each kind of entry under their names prints,
and that a file written or rewritten between two calls takes effect on the second."""
import os

import pytest

import brevora

from test_vcs import UNCLASSIFIED

SECRET_LINE = "deploy internal-4242 to external-4242 done\n"
REPO_CONFIG = os.path.join("config", "vcs_plugin.json")


def restored(text):
    return brevora.decompress(brevora.compress(text))


@pytest.fixture
def workdir(tmp_path, monkeypatch, capfd):
    (tmp_path / "config").mkdir()
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("BREVORA_VCS_CONFIG", raising=False)
    capfd.readouterr()
    return tmp_path


def make_directory(path):
    os.mkdir(path)


def make_fifo(path):
    os.mkfifo(path)


def make_undecodable(path):
    with open(path, "wb") as out:
        out.write(b"\xff\xfe internal-[0-9]+\n")


def make_unreadable(path):
    with open(path, "w") as out:
        out.write("internal-[0-9]+\n")
    os.chmod(path, 0)


# How each entry is made, and the read error the vcs warning names (None: no entry, silence).
ENTRIES = [
    ("absent", lambda path: None, None),
    ("directory", make_directory, "Is a directory (os error 21)"),
    ("fifo", make_fifo, "not a regular file"),
    ("not utf-8", make_undecodable, "stream did not contain valid UTF-8"),
    ("no permission", make_unreadable, "Permission denied (os error 13)"),
]


def skip_unless_enforced(kind):
    if kind == "no permission" and os.geteuid() == 0:
        pytest.skip("file permissions do not hold for root")


@pytest.mark.parametrize("kind,make,error", ENTRIES, ids=[row[0] for row in ENTRIES])
def test_an_unusable_rules_file_adds_no_rule_and_prints_nothing(workdir, capfd, kind, make, error):
    skip_unless_enforced(kind)
    make(".brevora-redact.toml")
    make(".brevora-redact-allowlist")
    for _ in range(2):
        assert restored(SECRET_LINE) == SECRET_LINE
        assert capfd.readouterr().err == ""


@pytest.mark.parametrize("kind,make,error", ENTRIES, ids=[row[0] for row in ENTRIES])
def test_an_unusable_override_file_warns_on_every_call(workdir, capfd, kind, make, error):
    skip_unless_enforced(kind)
    make(REPO_CONFIG)
    path = str(workdir / REPO_CONFIG)
    expected = [] if error is None else [
        f"[brevora:vcs] invalid repo config {path}: E_VCS_OVERRIDE_READ:{path}:{error}",
        "[brevora:vcs] no valid repo vcs_plugin config found; using previous defaults/overrides",
    ]
    for call in (brevora.compress, brevora.decompress):
        argument = UNCLASSIFIED if call is brevora.compress else brevora.compress(UNCLASSIFIED)
        capfd.readouterr()
        call(argument)
        assert capfd.readouterr().err.splitlines() == expected


def write(path, text):
    with open(path, "w") as out:
        out.write(text)


def test_a_rules_file_that_appears_or_changes_applies_at_the_next_call(workdir, capfd):
    assert restored(SECRET_LINE) == SECRET_LINE
    write(".brevora-redact.toml", "internal-[0-9]+\n")
    assert restored(SECRET_LINE) == "deploy [UR] to external-4242 done\n"
    # Rewritten at once with as many bytes: the next call sees the new rule all the same.
    write(".brevora-redact.toml", "external-[0-9]+\n")
    assert restored(SECRET_LINE) == "deploy internal-4242 to [UR] done\n"
    write(".brevora-redact-allowlist", "external-4242\n")
    assert restored(SECRET_LINE) == SECRET_LINE
    os.remove(".brevora-redact.toml")
    write(".brevora-redact.toml", "(internal|external)-[0-9]+\n")
    assert restored(SECRET_LINE) == "deploy [UR] to external-4242 done\n"
    assert capfd.readouterr().err == ""


def test_an_override_file_that_appears_or_changes_applies_at_the_next_call(workdir, capfd):
    toml = os.path.join("config", "vcs_plugin.toml")
    assert "\n\n" in restored(UNCLASSIFIED)
    write(toml, "max_blank_lines = 0\n")
    assert "\n\n" not in restored(UNCLASSIFIED)
    write(toml, "max_blank_lines = 9\n")
    assert "\n\n\n\n" in restored(UNCLASSIFIED)
    assert capfd.readouterr().err == ""
    write(toml, "max_blank_lines = x\n")
    for _ in range(2):
        out = restored(UNCLASSIFIED)
        assert "\n\n" in out and "\n\n\n" not in out  # the defaults again
        warnings = [line for line in capfd.readouterr().err.splitlines() if line.startswith("[brevora:vcs]")]
        assert len(warnings) == 4, warnings  # one invalid file and no valid one, compress and decompress
        assert warnings[0].startswith(f"[brevora:vcs] invalid repo config {workdir / toml}: TOML parse error")


# What stands under each layer's directory name: a file in its place holds no candidate, and a
# directory that appears between two calls has its files read at the second.
LAYER_DIRECTORIES = [
    ("repo as a file, local as a directory", "config", ".brevora"),
    ("local as a file, repo as a directory", ".brevora", "config"),
]


@pytest.mark.parametrize("shape,as_file,as_directory", LAYER_DIRECTORIES, ids=[row[0] for row in LAYER_DIRECTORIES])
def test_a_layer_directory_that_is_a_file_or_appears_later(tmp_path, monkeypatch, capfd, shape, as_file, as_directory):
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("BREVORA_VCS_CONFIG", raising=False)
    write(as_file, "max_blank_lines = 0\n")
    capfd.readouterr()
    assert "\n\n" in restored(UNCLASSIFIED)
    assert capfd.readouterr().err == ""
    os.mkdir(as_directory)
    assert "\n\n" in restored(UNCLASSIFIED)
    write(os.path.join(as_directory, "vcs_plugin.toml"), "max_blank_lines = 0\n")
    assert "\n\n" not in restored(UNCLASSIFIED)
    write(os.path.join(as_directory, "vcs_plugin.json"), "{")
    restored(UNCLASSIFIED)
    path = str(tmp_path / as_directory / "vcs_plugin.json")
    layer = "repo" if as_directory == "config" else "local"
    warnings = capfd.readouterr().err.splitlines()
    assert len(warnings) == 2, warnings  # compress and decompress, each one invalid file
    assert all(line.startswith(f"[brevora:vcs] invalid {layer} config {path}: ") for line in warnings), warnings
