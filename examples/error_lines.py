"""The error lines of a tool's output, and whether a restored text still holds each of them.
Used by demo.py beside it and by the Python tests, which load this file by its path."""
import re

ERROR_WORDS = ("error", "fail", "fatal", "panic", "exception", "traceback")

_ERROR_WORD = re.compile("|".join(ERROR_WORDS), re.IGNORECASE)
# CSI sequences (colours, cursor moves), OSC sequences (titles, links) and two-byte escapes.
_ANSI = re.compile(r"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[@-Z\\-_]")
_NAME = re.compile(r"[^\W_]+")
# A date, a clock time or both at the start of a line, with fraction and zone: 2024-05-01T10:00:02.5Z,
# 2024-05-01 10:00:02.123 UTC, 2024/05/01 10:00:02, [10:00:02].
_LEADING_STAMP = re.compile(
    r"^\[?(?:\d{4}[-/]\d\d[-/]\d\d(?:[T ]\d\d:\d\d(?::\d\d)?)?|\d\d:\d\d:\d\d)"
    r"(?:[.,]\d+)?(?:Z|[+-]\d\d:?\d\d| UTC)?\]?\s+"
)


def visible_text(line):
    """A line as a terminal shows it: the text after its last carriage return (a progress
    display rewrites the line in place), escape sequences removed, trimmed."""
    line = line.removesuffix("\r")
    return without_escapes(line[line.rfind("\r") + 1 :]).strip()


def without_escapes(line):
    """The line without its terminal escape sequences."""
    return _ANSI.sub("", line)


def error_lines(text):
    """The visible text of each line of `text` that holds an error word (case-insensitive)."""
    lines = (visible_text(line) for line in text.split("\n"))
    return [line for line in lines if _ERROR_WORD.search(line)]


def without_time_stamp(line):
    """The line without a date, clock time or both at its start."""
    return _LEADING_STAMP.sub("", line)


def names(line):
    """The names in a line: its runs of letters and digits, lower-cased."""
    return {name.lower() for name in _NAME.findall(line)}


def is_kept(line, restored):
    """Whether `restored` still holds the error line `line` (visible text, as error_lines gives it).

    It does when one line of `restored` holds every name of `line` (its runs of letters and
    digits, case-insensitive), in any order and with any punctuation or spacing between them;
    a time stamp at the start of `line` is no name of it, since logs move their stamps into a
    base time or drop them. So the line kept as it stands is kept, and so is a record naming
    it: the line rewritten with its fields joined by "|" or its paths turned into references
    (and expanded again). A line counted in a summary, or rewritten without one of its words
    or numbers (a field, a count, a file name), is not."""
    wanted = names(without_time_stamp(line))
    return any(wanted <= names(candidate) for candidate in restored.split("\n"))


def lost_error_lines(text, restored):
    """The error lines of `text` that `restored` does not keep, in input order."""
    return [line for line in error_lines(text) if not is_kept(line, restored)]
