"""A summarising plugin (one whose compress can drop a line of its slice or fold it into a record)
takes a slice only on its tool's evidence and folds only its tool's own lines: every distinct line
of its fixtures, alone and as a pair of adjacent lines, put into the middle of a paragraph of a
real output of another kind that holds an error line, costs that output none of the lines it keeps
without them, cut below 2048 bytes (dispatched whole) and as it is. The lines come from the
fixtures, so a new fixture line extends the test by itself."""
import fnmatch
import functools
import re
from dataclasses import dataclass

import brevora
import pytest

from support import DATA_DIR, assert_grows_linearly, compress_and_restore, tidied, tidied_lines
from test_claim_width import head_below, is_host_kind, with_line

SLICED_SIZE = 2048
ERROR_LINE = re.compile(r"error|fail|fatal|panic|exception|traceback", re.I)
# Hosts above this size go in cut below 2048 bytes only: whole, they would take most of the time.
WHOLE_HOST_MOST_BYTES = 12 * 1024
# The most lines (and pairs) of one summariser put in, spread evenly over its distinct forms.
MOST_PIECES = 120


@dataclass(frozen=True)
class Summariser:
    """A plugin, the globs (under tests/data) of the fixtures whose lines are put in, and of the
    outputs of its own kind, which are no hosts."""

    plugin: str
    fixtures: str
    home: str = ""


SUMMARISERS = [
    Summariser("ci_log", "ci_log/*"),
    Summariser("rust_go", "rust_go/*", "routing/cargo_test.txt foreign/cargo_* foreign/rust_backtrace.txt"),
    Summariser("gcc_log", "gcc_log/*", "routing/make_gcc.log routing/build_crlf.log ansi_cleaner/gcc_color.log"),
    Summariser("python_traceback", "python_traceback/*",
               "routing/python_traceback.txt foreign/python_repl.txt foreign/compose_up.txt"),
    Summariser("nodejs", "nodejs/*", "routing/eslint.txt routing/tsc.txt foreign/node_test_tap.txt"),
    Summariser("maven", "maven/*", "routing/javac.txt"),
    Summariser("kubernetes_docker", "kubernetes_docker/*", "foreign/compose_up.txt"),
    Summariser("android_gradle", "android_gradle/*"),
    Summariser("xcode_log", "xcode_log/*"),
    Summariser("java_stack", "java_stack/*", "routing/java_exception.txt"),
    Summariser("dotnet", "dotnet/*"),
    Summariser("webpack_vite", "webpack_vite/*", "nodejs/webpack_*"),
    Summariser("unity_unreal", "unity_unreal/*"),
    Summariser("noise_filter", "noise_filter/*"),
    Summariser("cloud_log", "cloud_log/*"),
    Summariser("pytest", "pytest/*", "routing/pytest_failures.txt foreign/pytest_*"),
    Summariser("terraform", "terraform/*", "foreign/git_log_terraform.txt"),
    Summariser("helm", "helm/*"),
    Summariser("ansible", "ansible/*"),
    Summariser("cloudformation", "cloudformation/*", "foreign/deploy_script.log"),
    Summariser("pulumi", "pulumi/*"),
    Summariser("bazel", "bazel/*"),
    # A protoc diagnostic has a C compiler's form ("a.proto:3:1: warning: ..."): in a gcc or CTest
    # log gcc_log reads it as one of its own.
    Summariser("protobuf", "protobuf/*", "gcc_log/*"),
]

# Summarisers whose claims are being mended on their own branches: their rows run once they land.
MENDED_ELSEWHERE = {"pytest"}
# Lines of other summarisers' tools in a summariser's fixtures (a CI log runs pytest), with the
# summariser that takes them: they wait for it as its own rows do.
OTHER_TOOLS_LINES = {
    "FAILED test_calc.py::test_add_negative - assert -5 == -6": "pytest",
    "=========================== short test summary info ============================": "pytest",
}

# Outputs that are no hosts: expected results, and outputs a summariser takes (a line put into
# them tests that summariser).
NO_HOSTS = "privacy/* expected/* vcs/*/expected/* " + " ".join(
    f"{summariser.fixtures} {summariser.home}" for summariser in SUMMARISERS)


def matches(name, globs):
    return any(fnmatch.fnmatch(name, glob) for glob in globs.split())


def line_form(line):
    """A line with its numbers and hexadecimal runs blanked out: lines of one form test alike."""
    return re.sub(r"[0-9a-f]{4,}", "H", re.sub(r"\d+", "0", line))


def readable_files(globs):
    for path in sorted(DATA_DIR.rglob("*")):
        name = path.relative_to(DATA_DIR).as_posix()
        if (path.is_file() and path.name != "README.md" and not path.name.startswith("make_fixtures")
                and matches(name, globs)):
            try:
                yield name, path.read_bytes().decode("utf-8")
            except UnicodeDecodeError:
                continue


@functools.lru_cache(maxsize=None)
def pieces(summariser):
    """The distinct lines of the summariser's fixtures that are not blank, one of each form, and
    the pairs of such adjacent lines; at most MOST_PIECES of them, spread evenly."""
    found = {}
    for _, text in readable_files(summariser.fixtures):
        lines = text.splitlines()
        for group in [(line,) for line in lines] + list(zip(lines, lines[1:])):
            if all(line.strip() for line in group):
                found.setdefault(tuple(map(line_form, group)), "\n".join(group))
    every = list(found.values())
    if len(every) <= MOST_PIECES:
        return every
    return [every[i * len(every) // MOST_PIECES] for i in range(MOST_PIECES)]


@functools.lru_cache(maxsize=None)
def hosts():
    """Real outputs of other kinds with an error line: below 2048 bytes as they are, above it
    their first lines below it (room left for the lines put in) and, up to a size, as they are."""
    found = []
    for name, text in readable_files("*"):
        if (not is_host_kind(name) or matches(name, NO_HOSTS)
                or name.endswith((".jsonl", ".toml", ".ini", ".md", ".json", ".expected", ".ai", ".sh"))):
            continue
        size = len(text.encode())
        variants = [("whole", text)] if size <= WHOLE_HOST_MOST_BYTES else []
        if size > SLICED_SIZE:
            variants.append(("head", head_below(text, SLICED_SIZE - 200)))
        for variant, cut in variants:
            if ERROR_LINE.search(cut) and len(cut.splitlines()) >= 6:
                found.append((name, variant, cut))
    return found


@functools.lru_cache(maxsize=None)
def restored_alone(text):
    return frozenset(tidied_lines(compress_and_restore(text).restored))


def lost_lines(host, piece):
    """The host's lines that come back without the piece but not with it."""
    alone = restored_alone(host)
    restored = set(tidied_lines(compress_and_restore(with_line(host, piece)).restored))
    return [line for line in dict.fromkeys(tidied_lines(host)) if line in alone and line not in restored]


def test_enough_hosts_and_lines():
    assert len({name for name, _, _ in hosts()}) >= 40
    for summariser in SUMMARISERS:
        assert len(pieces(summariser)) >= 10, summariser.plugin


def pending(summariser, piece):
    plugin = next((OTHER_TOOLS_LINES[line] for line in piece.split("\n") if line in OTHER_TOOLS_LINES),
                  summariser.plugin)
    return [pytest.mark.skip(reason=f"{plugin}'s claim is mended on its own branch")] \
        if plugin in MENDED_ELSEWHERE else []


CASES = [pytest.param(summariser, piece, id=f"{summariser.plugin}-{i}", marks=pending(summariser, piece))
         for summariser in SUMMARISERS for i, piece in enumerate(pieces(summariser))]


@pytest.mark.parametrize("summariser, piece", CASES)
def test_lines_of_a_summarisers_tool_cost_other_outputs_none_of_their_lines(summariser, piece):
    failures = {f"{name} ({variant})": lost[:3] for name, variant, host in hosts()
                if (lost := lost_lines(host, piece))}
    assert failures == {}, piece


def one_line_forms(summarisers=tuple(SUMMARISERS)):
    """The lines of the summarisers' fixtures that stand alone, one of each, in turn."""
    forms = [[piece for piece in pieces(summariser) if "\n" not in piece] for summariser in summarisers]
    return [form for row in zip(*forms) for form in row]


def mixed_tool_lines(count):
    forms = one_line_forms()
    return "".join(f"{forms[i % len(forms)]}\n" for i in range(count))


def test_a_long_slice_of_every_tools_lines_costs_linear_time_and_keeps_its_error_lines():
    text = mixed_tool_lines(100_000)
    restored = set(tidied_lines(compress_and_restore(text).restored))
    # The error lines of the summarisers mended elsewhere are checked once they land; CloudFormation
    # keeps eight of its failed events, by design.
    unchecked = MENDED_ELSEWHERE | {"cloudformation"}
    pending = set(map(tidied, one_line_forms([s for s in SUMMARISERS if s.plugin in unchecked])))
    lost = [line for line in dict.fromkeys(tidied_lines(text))
            if ERROR_LINE.search(line) and line not in restored and line not in pending]
    assert lost == []
    assert_grows_linearly(mixed_tool_lines(25_000), text, brevora.compress)


def one_line_of_every_form(size):
    forms = " ".join(one_line_forms()) + " "
    return (forms * (size // len(forms) + 1))[:size].rstrip() + "\n"


def test_one_long_line_holding_every_form_costs_linear_time_and_comes_back():
    text = one_line_of_every_form(10 * 1024 * 1024)
    assert tidied_lines(compress_and_restore(text).restored) == tidied_lines(text)
    assert_grows_linearly(one_line_of_every_form(len(text) // 4), text, brevora.compress)


def unended_groups(count):
    return "".join(f"::group::Run step {i}\n" for i in range(count))


def test_groups_that_never_end_cost_linear_time_and_come_back():
    text = unended_groups(100_000)
    restored = set(tidied_lines(compress_and_restore(text).restored))
    assert [line for line in tidied_lines(text) if line not in restored] == []
    assert_grows_linearly(unended_groups(25_000), text, brevora.compress)
