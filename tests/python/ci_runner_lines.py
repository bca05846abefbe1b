"""The lines a CI runner writes, as the runners write them, for the tests of CI logs: a line that
is none of them comes back from a CI log below 2048 bytes.

    assert is_runner_line("Finished: FAILURE") and not is_runner_line("### Step: build")
    assert non_runner_lines("##[group]Run make\\nmake all\\n##[endgroup]\\n") == ["make all"]
"""
import re

# Behind terminal sequences and a runner's time stamp, bare or bracketed; at the line's start.
_PREFIX = r"(?:\x1b\[[0-?]*[ -/]*[@-~])*(?:\d{4}-[^ \n]{0,40}?T[^ \n]{0,20}?Z |\[\d{4}-[^\]\n]*\] )?(?:\x1b\[[0-?]*[ -/]*[@-~])*"
_FORMS = "|".join([
    r"::group::.*", r"::endgroup::", r"::(?:error|warning|notice|debug|add-mask)(?: [^:\n]*)?::.*",
    r"##\[(?:group|endgroup|section|error|warning|command|debug|info|notice)\].*",
    r"##teamcity\[[A-Za-z]+[ '\]].*\]",
    r"section_(?:start|end):\d+:[^\[\r\x1b \t:]+.*",
    r"travis_(?:fold|time):(?:start|end):[^: \t\r]+.*",
    r"\[Pipeline\] (?:\{|\{ \(.*\)|\}|// [A-Za-z]\w*|Start of Pipeline|End of Pipeline|[A-Za-z]\w*(?: \(.*\))?)",
    r"\[ZOZO-CI\] .+", r"\[ci\] step:.*",
    r"Running with gitlab-runner \d.*", r"Current runner version: '\d.*",
    r"Finished: (?:SUCCESS|FAILURE|UNSTABLE|ABORTED|NOT_BUILT)", r"Job succeeded", r"The operation was canceled\.",
    r"ERROR: Job failed(?:: | \().*", r"ERROR: script returned exit code \d+",
    r"(?:Error: )?Process completed with exit code \d+\.", r"Exited with code exit status \d+",
    r"CircleCI received exit code \d+", r"Done\. Your build exited with \d+\.", r'The command ".*" exited with \d+\.',
    r"(?:[$%+][ \t]+)?buildkite-agent(?:[ \t].*)?",
])
_RUNNER_LINE = re.compile(rf"{_PREFIX}(?:{_FORMS})(?:\x1b\[[0-?]*[ -/]*[@-~]|[ \t\r])*")


def is_runner_line(line):
    """Whether the line (without its line feed) is one that a CI runner writes."""
    return _RUNNER_LINE.fullmatch(line) is not None


# The error forms of the runners and the tools they run, where a line begins, and counts of
# failures above zero: an oracle of the lines that may fail a step.
_ERROR_LINE = re.compile(r"^\s*(?:##\[error\]|::error|Error:|error:|error\[|ERROR[: ]|FATAL|fatal:|panic:|PANIC|"
                         r"FAIL\b|--- FAIL:|FAILED\b|Failed |Traceback |thread '.*' panicked|\w+(?:Error|Exception): )"
                         r"|\b[1-9]\d* (?:failed|errors?)\b|exited with (?:code )?'?[1-9]|exit status [1-9]|\*\*\*Failed")


def has_error_line(text):
    """Whether a line of the text is in an error form (behind a runner's time stamp)."""
    return any(_ERROR_LINE.search(re.sub(_PREFIX, "", line, count=1)) for line in text.split("\n"))


def non_runner_lines(text):
    """The lines of `text` that are not blank and are no runner lines, in order, without "\\r"."""
    return [line.rstrip("\r") for line in text.split("\n") if line.strip() and not is_runner_line(line)]


def missing_in_order(wanted, restored_lines):
    """The lines of `wanted` that do not come back in their order among `restored_lines`."""
    missing = []
    at = 0
    for line in wanted:
        try:
            at = restored_lines.index(line, at) + 1
        except ValueError:
            missing.append(line)
    return missing
