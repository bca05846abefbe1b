"""The summarising plugins of build and trace output (rust_go, gcc_log, python_traceback, bazel and
protobuf) take a slice only on their tools' evidence and fold only their tools' own lines: every distinct line of
their fixtures, alone and as a pair of adjacent lines, put into the middle of a paragraph of a real
output of another kind that holds an error line, costs that output none of the lines it keeps
without them, cut below 2048 bytes (dispatched whole) and as it is. The lines come from the
fixtures, so a new fixture line extends the test by itself."""
import fnmatch
import functools
import re
from dataclasses import dataclass

import pytest

from support import DATA_DIR, compress_and_restore, fixture_files, tidied_lines
from test_claim_width import head_below, is_host_kind, with_line

SLICED_SIZE = 2048
ERROR_LINE = re.compile(r"error|fail|fatal|panic|exception|traceback", re.I)

# Outputs that other summarising plugins take (with their own claim tests), and expected results:
# a line put into them tests those plugins, not these.
OTHER_SUMMARISERS = (
    "ci_log/*", "pytest/*", "routing/pytest_failures.txt", "helm/*", "terraform/*", "bazel/*", "ansible/*",
    "cloudformation/*", "protobuf/*", "nodejs/*", "maven/*", "kubernetes_docker/*", "android_gradle/*",
    "xcode_log/*", "java_stack/*", "dotnet/*", "privacy/*", "expected/*", "vcs/*/expected/*",
)


@dataclass(frozen=True)
class Summariser:
    """A plugin, the area of its fixtures and the outputs of its own kind (globs under tests/data)."""

    plugin: str
    home: str


SUMMARISERS = [
    Summariser("rust_go", "rust_go/* routing/cargo_test.txt foreign/cargo_* foreign/rust_backtrace.txt"),
    Summariser("gcc_log", "gcc_log/* routing/make_gcc.log routing/build_crlf.log ansi_cleaner/gcc_color.log"),
    Summariser("python_traceback", "python_traceback/* routing/python_traceback.txt foreign/python_repl.txt"
                                   " foreign/compose_up.txt"),
    Summariser("bazel", "bazel/*"),
    # A protoc diagnostic has a C compiler's form ("a.proto:3:1: warning: ..."): in a gcc or CTest
    # log gcc_log reads it as one of its own.
    Summariser("protobuf", "protobuf/* gcc_log/*"),
]


def matches(name, globs):
    return any(fnmatch.fnmatch(name, glob) for glob in globs.split())


def line_form(line):
    """A line with its numbers and hexadecimal runs blanked out: lines of one form test alike."""
    return re.sub(r"[0-9a-f]{4,}", "H", re.sub(r"\d+", "0", line))


def pieces(plugin):
    """The distinct lines of the plugin's fixtures that are not blank, one of each form, and the
    pairs of such adjacent lines."""
    found = {}
    for path in fixture_files(plugin):
        lines = path.read_bytes().decode("utf-8").splitlines()
        for group in [(line,) for line in lines] + list(zip(lines, lines[1:])):
            if all(line.strip() for line in group):
                found.setdefault(tuple(map(line_form, group)), "\n".join(group))
    return list(found.values())


@functools.lru_cache(maxsize=None)
def hosts(summariser):
    """Real outputs of other kinds with an error line, as they are and, above 2048 bytes, their
    first lines below it (room left for the lines put in)."""
    found = []
    for path in sorted(DATA_DIR.rglob("*")):
        name = path.relative_to(DATA_DIR).as_posix()
        if (not path.is_file() or path.name == "README.md" or path.name.startswith("make_fixtures")
                or not is_host_kind(name) or path.suffix in (".jsonl", ".toml", ".ini", ".md", ".json", ".expected", ".ai",
                                                            ".sh")
                or matches(name, " ".join(OTHER_SUMMARISERS)) or matches(name, summariser.home)):
            continue
        try:
            text = path.read_bytes().decode("utf-8")
        except UnicodeDecodeError:
            continue
        for variant, cut in (("whole", text), ("head", head_below(text, SLICED_SIZE - 200))):
            if variant == "head" and len(text.encode()) <= SLICED_SIZE:
                continue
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


def test_each_summariser_meets_enough_hosts_and_lines():
    for summariser in SUMMARISERS:
        assert len({name for name, _, _ in hosts(summariser)}) >= 40, summariser.plugin
        assert len(pieces(summariser.plugin)) >= 20, summariser.plugin


CASES = [pytest.param(summariser, piece, id=f"{summariser.plugin}-{i}")
         for summariser in SUMMARISERS for i, piece in enumerate(pieces(summariser.plugin))]


@pytest.mark.parametrize("summariser, piece", CASES)
def test_lines_of_a_summarisers_tool_cost_other_outputs_none_of_their_lines(summariser, piece):
    failures = {f"{name} ({variant})": lost[:3] for name, variant, host in hosts(summariser)
                if (lost := lost_lines(host, piece))}
    assert failures == {}, piece
