"""A tool's lines pasted into real outputs of other kinds: windows of consecutive lines of its
fixtures, and an opener with its closer some lines of the output apart. A summary that takes such
a text may fold the tool's lines, never a line of the output around them.

    for host in hosts(except_globs="gcc_log/*"):
        assert lost_lines(host.text, pasted(host.text, piece)) == []
"""
import fnmatch
import functools
import re
from dataclasses import dataclass

from support import compress_and_restore, fixture_files, read_fixture, tidied_lines
from test_claim_width import head_below, middle_of_a_paragraph

SLICED_SIZE = 2048
ERROR_LINE = re.compile(r"error|fail|fatal|panic|exception|traceback", re.I)

# Real outputs with an error line, among them indented frames, tables, help texts, and a script's
# own "Loading:" and "Generated" lines with make's echo of the commands it runs.
HOST_NAMES = [
    "foreign/asan_report.txt", "foreign/valgrind_memcheck.txt", "foreign/make_seed_gen.txt",
    "foreign/compose_up.txt", "foreign/ruby_traceback.txt", "foreign/python_repl.txt",
    "foreign/deploy_script.log", "foreign/messages.py", "node_error/unhandled_rejection.log",
    "routing/flake8_help.txt", "shell_session/tar_curl.txt", "vcs/gh/run_view.txt",
]


@dataclass(frozen=True)
class Host:
    name: str
    text: str  # below 2048 bytes, with room for the lines put in


@functools.lru_cache(maxsize=None)
def all_hosts():
    found = []
    for name in HOST_NAMES:
        text = head_below(read_fixture(name), SLICED_SIZE - 300)
        assert ERROR_LINE.search(text) and len(text.splitlines()) >= 6, name
        found.append(Host(name, text))
    return tuple(found)


def hosts(except_globs=""):
    """The hosts but those that `except_globs` (globs under tests/data) names: outputs of the
    tool's own kind."""
    return [host for host in all_hosts()
            if not any(fnmatch.fnmatch(host.name, glob) for glob in except_globs.split())]


def line_form(line):
    """A line with its numbers and hexadecimal runs blanked out: lines of one form test alike."""
    return re.sub(r"[0-9a-f]{4,}", "H", re.sub(r"\d+", "0", line))


def windows(area, most=120, sizes=range(2, 9)):
    """Runs of 2 to 8 consecutive lines of the fixtures of tests/data/<area> that neither open nor
    end with a blank line, one of each form, at most `most` of them spread evenly."""
    found = {}
    for path in fixture_files(area):
        lines = read_fixture(f"{area}/{path.name}").splitlines()
        for size in sizes:
            for at in range(len(lines) - size + 1):
                window = lines[at:at + size]
                if window[0].strip() and window[-1].strip():
                    found.setdefault(tuple(map(line_form, window)), "\n".join(window))
    every = list(found.values())
    return every if len(every) <= most else [every[i * len(every) // most] for i in range(most)]


def pasted(host, piece, apart=0, closer=""):
    """`host` with `piece` put into the middle of a paragraph; with a `closer`, that line goes
    `apart` lines of the host after the piece. Line ends are the host's."""
    lines = host.splitlines(keepends=True)
    at = middle_of_a_paragraph(host)
    end = "\r\n" if lines[at - 1].endswith("\r\n") else "\n"
    put = [piece.replace("\n", end) + end]
    if closer:
        put += lines[at:at + apart] + [closer + end]
        lines = lines[:at] + lines[at + apart:]
    return "".join(lines[:at] + put + lines[at:])


@functools.lru_cache(maxsize=None)
def restored_alone(host):
    return frozenset(tidied_lines(compress_and_restore(host).restored))


def lost_lines(host, text):
    """The host's lines that come back from the host alone but not from `text`."""
    alone = restored_alone(host)
    restored = set(tidied_lines(compress_and_restore(text).restored))
    return [line for line in dict.fromkeys(tidied_lines(host)) if line in alone and line not in restored]


def losses(piece, except_globs="", apart=0, closer=""):
    """For each host that loses lines to `piece` (and `closer`), the first of them."""
    return {host.name: lost[:3] for host in hosts(except_globs)
            if (lost := lost_lines(host.text, pasted(host.text, piece, apart, closer)))}
