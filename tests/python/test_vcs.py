"""The "vcs" plugin from Python: classified VCS output comes back byte for byte, other output of
a VCS command takes the per-line pass, and the override files apply and warn on every call."""
import os
import subprocess
import sys

import pytest

import brevora
from support import compress_and_restore, read_fixture

STATUS = (
    "git status\n"
    "On branch main\n"
    "Changes not staged for commit:\n"
    '  (use "git add <file>..." to update what will be committed)\n'
    "\tmodified:   src/module/inner/parser.c\n"
    "\tmodified:   src/module/inner/parser.c\n"
    "\n"
    'no changes added to commit (use "git add" and/or "git commit -a")\n'
)

# An echoed git command that no kind test takes, without "/" or "\" (which make smart_path bid 0.9);
# "status" raises the router's bid to 0.65, above gcc_log's 0.5 for the error line.
UNCLASSIFIED = (
    "git frobnicate --show-status\n"
    "     first result line\n"
    "\n"
    "\n"
    "\n"
    "     second result line\n"
    "error: the frobnicator failed\n"
)


def test_status_comes_back_byte_for_byte():
    result = compress_and_restore(STATUS)
    assert result.compressed == STATUS
    assert result.restored == STATUS
    assert "$P" not in result.compressed
    assert result.record["dictionary"]["paths"] == {}


# git transcripts that "vcs" takes (its confidence beats smart_path's 0.9 on texts with "/",
# or smart_path bids low): each comes back byte for byte, error lines included.
KEPT_FIXTURES = ["status_long", "status_short", "status_short_branch", "status_conflict", "stash_pop",
                 "log_full", "push_rejected"]


@pytest.mark.parametrize("name", KEPT_FIXTURES)
def test_git_transcripts_come_back_byte_for_byte(name):
    text = read_fixture(f"vcs/git/{name}.txt")
    result = compress_and_restore(text)
    assert result.compressed == text
    assert result.restored == text
    for line in text.splitlines():
        if line.startswith(("error:", "fatal:", "CONFLICT")) or "rejected" in line:
            assert line in result.restored


def test_reflog_takes_the_per_line_pass():
    text = read_fixture("vcs/git/reflog.txt")
    result = compress_and_restore(text)
    assert result.restored.startswith("$VCS git\ngit reflog")
    assert result.restored == "$VCS git\n" + text


# Short transcripts that a tool module's block test takes, without "/" (on which smart_path bids
# 0.9, above the router's score for them): each comes back byte for byte.
MODULE_KEPT = {
    "svn_status": "svn status\nM       README.md\n?       scratch.txt\n",
    "svn_log": (
        "svn log -l 1\n"
        "------------------------------------------------------------------------\n"
        "r7 | bob | 2024-01-20 13:00:00 +0000 (Sat, 20 Jan 2024) | 1 line\n"
        "\n"
        "Raise line 20\n"
        "------------------------------------------------------------------------\n"
    ),
    "hg_status": "hg status\nM a.c\n? notes.txt\n",
    "cvs_status": "cvs status a.c\nFile: a.c  Status: Up-to-date\n",
    "bzr_status": "bzr status\nmodified:\n  a.c\n",
    "fossil_changes": "fossil changes\nEDITED a.c\n",
    # smart_path takes this one for its "./" and leaves it as it is.
    "darcs_whatsnew": "darcs whatsnew -s\nM ./a.c -1 +2\n",
}


@pytest.mark.parametrize("name", MODULE_KEPT)
def test_tool_module_transcripts_come_back_byte_for_byte(name):
    text = MODULE_KEPT[name]
    result = compress_and_restore(text)
    assert result.compressed == text
    assert result.restored == text


def test_two_pasted_p4_forms_keep_their_dates():
    # "Update:" is a form field, no SQL statement: no date becomes "?/?/? ?:?:?".
    text = read_fixture("vcs/p4/label_form.txt") + read_fixture("vcs/p4/branch_form.txt")
    restored = compress_and_restore(text).restored.splitlines()
    for line in text.splitlines():
        assert line in restored


# gh transcripts: the hosting detectors make the router bid 0.95, above smart_path's 0.9 for their
# "/", and the per-line pass heads them with "$VCS git" and changes nothing else.
@pytest.mark.parametrize("name", ["pr_list", "pr_list_no_login"])
def test_hosting_transcripts_take_the_per_line_pass(name):
    text = read_fixture(f"vcs/gh/{name}.txt")
    result = compress_and_restore(text)
    assert result.compressed == "$VCS git\n" + text
    assert result.restored == "$VCS git\n" + text


# Other output of these tools' commands takes the per-line pass, headed by the tool's name.
GENERIC_PASS = {
    "cvs": "cvs version\nClient: Concurrent Versions System (CVS) 1.12.13 (client server)\n",
    "fossil": "fossil info\nproject-name: demo\nrepository:   demo.fossil\n",
    "darcs": "darcs show repo\n          Type: darcs\n        Format: darcs-2\n",
}


@pytest.mark.parametrize("tool", GENERIC_PASS)
def test_other_tool_output_takes_the_per_line_pass(tool):
    result = compress_and_restore(GENERIC_PASS[tool])
    assert result.restored.startswith(f"$VCS {tool}\n{tool} ")
    for line in GENERIC_PASS[tool].splitlines()[:2]:
        assert line.strip().split()[0] in result.restored


def test_lone_carriage_return_at_the_end_ends_the_last_line():
    text = STATUS[:-1] + "\r"
    assert compress_and_restore(text).restored == STATUS


def test_unclassified_output_takes_the_per_line_pass():
    result = compress_and_restore(UNCLASSIFIED)
    expected = (
        "$VCS git\n"
        "git frobnicate --show-status\n"
        "  first result line\n"
        "\n"
        "  second result line\n"
        "error: the frobnicator failed\n"
    )
    assert result.compressed == expected
    assert result.restored == expected


def test_override_files_apply_and_warn_on_every_call(tmp_path, monkeypatch, capfd):
    config = tmp_path / "config"
    config.mkdir()
    (config / "vcs_plugin.json").write_text('{"max_blank_lines": ')
    (config / "vcs_plugin.toml").write_text("max_blank_lines = 0\n")
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("BREVORA_VCS_CONFIG", raising=False)
    capfd.readouterr()

    out = brevora.compress(UNCLASSIFIED)
    compress_warnings = capfd.readouterr().err.splitlines()
    restored = brevora.decompress(out)
    decompress_warnings = capfd.readouterr().err.splitlines()

    expected = "[brevora:vcs] invalid repo config " + str(config / "vcs_plugin.json") + ": EOF while parsing"
    for warnings in (compress_warnings, decompress_warnings):
        assert len(warnings) == 1, warnings
        assert warnings[0].startswith(expected), warnings
    # The TOML file beside it applies: no blank line is left.
    assert restored == (
        "$VCS git\ngit frobnicate --show-status\n  first result line\n  second result line\nerror: the frobnicator failed\n"
    )


def test_override_file_named_by_the_variable(tmp_path, monkeypatch, capfd):
    override = tmp_path / "override.json"
    override.write_text('{"max_blank_lines": 0}')
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("BREVORA_VCS_CONFIG", str(override))
    result = compress_and_restore(UNCLASSIFIED)
    assert "\n\n" not in result.restored
    assert result.restored.startswith("$VCS git\n")
    assert capfd.readouterr().err == ""


def test_warnings_in_the_interface_language(tmp_path):
    env = {key: value for key, value in os.environ.items()
           if key not in ("ORVANTE_LOCALE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env.update(LANG="de_DE.UTF-8", BREVORA_VCS_CONFIG="missing.json", PYTHONPATH=os.pathsep.join(sys.path))
    child = "import brevora, json; json.loads(brevora.compress('x'))"
    proc = subprocess.run([sys.executable, "-c", child], capture_output=True, env=env, cwd=tmp_path, timeout=60)
    assert proc.returncode == 0, proc.stderr
    lines = proc.stderr.decode("utf-8").splitlines()
    assert len(lines) == 1, lines
    assert lines[0].startswith("[brevora:vcs] ungültig BREVORA_VCS_CONFIG: E_VCS_OVERRIDE_READ:missing.json:"), lines

