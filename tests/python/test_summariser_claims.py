"""A summarising plugin (one whose compress can drop a line of its slice or fold it into a record)
takes a slice only on its tool's evidence and folds only its tool's own lines: every distinct line
of its fixtures, alone, as a pair of adjacent lines and as a window of up to eight consecutive
ones, put into the middle of a paragraph of a real output of another kind that holds an error
line, costs that output none of the lines it keeps without them, cut below 2048 bytes (dispatched
whole) and as it is. A span the summary drops ends where its tool's output ends: a line that opens
one and a line that closes one, of the same tool, put k host lines apart, cost the host none of
the lines between or after them either. The lines come from the fixtures, so a new fixture line
extends the test by itself."""
import fnmatch
import functools
import re
from dataclasses import dataclass

import brevora
import pytest

from support import DATA_DIR, assert_grows_linearly, compress_and_restore, tidied, tidied_lines
from test_claim_width import head_below, is_host_kind, middle_of_a_paragraph, with_line

SLICED_SIZE = 2048
ERROR_LINE = re.compile(r"error|fail|fatal|panic|exception|traceback", re.I)
# Hosts above this size go in cut below 2048 bytes only: whole, they would take most of the time.
WHOLE_HOST_MOST_BYTES = 12 * 1024
# The most lines (and pairs) of one summariser put in, spread evenly over its distinct forms.
MOST_PIECES = 120
# The most windows of three to eight lines of one summariser put in, spread evenly likewise.
MOST_WINDOWS = 40
LONGEST_WINDOW = 8
# The most pairs of an opening and a closing line of one summariser, spread evenly over its forms,
# and how many host lines apart each pair is put.
MOST_SPAN_PAIRS = 16
SPAN_GAPS = (1, 3, 6, 12)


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

# The lines that open a span a summariser's summary may drop or fold, and those that close one, by
# their form (searched in each line of its fixtures).
SPAN_MARKERS = {
    "ci_log": (r"::group::|##\[group\]|section_start:|travis_fold:start|##teamcity\[blockOpened|\[Pipeline\] \{",
               r"::endgroup::|##\[endgroup\]|section_end:|travis_fold:end|##teamcity\[blockClosed|\[Pipeline\] \}"
               r"|^Job succeeded|^ERROR: Job failed|^Finished: "),
    "rust_go": (r"^error(\[E\d+\])?:|^warning:|^---- .* stdout ----$|^thread '.*' panicked|^=== RUN|^--- FAIL:"
                r"|^goroutine \d+ \[",
                r"^failures:$|^test result:|^FAIL\b|^ok\s|^error: could not compile|^PASS$|^exit status"),
    "gcc_log": (r"^In file included from|: In (member )?function|: error:|: warning:|^make(\[\d+\])?: Entering",
                r"^\s*\|?\s*\^|errors? generated|^make(\[\d+\])?: \*\*\*|^make(\[\d+\])?: Leaving"
                r"|^ninja: build stopped"),
    "python_traceback": (r"^Traceback \(most recent call last\):|^During handling of the above exception"
                         r"|^The above exception was the direct cause",
                         r"^[A-Za-z_][\w.]*(Error|Exception|Interrupt|Exit)\b"),
    "nodejs": (r"^\s*(FAIL|PASS) \S|^\s*● |^npm ERR!|^ERR_PNPM|^\s*❯ ",
               r"^Tests:|^Test Suites:|^Ran all test suites|^\s*Test Files|^Done in|^npm ERR! A complete log"),
    "maven": (r"^\[INFO\] --- |^\[ERROR\] COMPILATION ERROR|^\[ERROR\] Failures:|^ T E S T S|^\[INFO\] Building ",
              r"^\[INFO\] BUILD (SUCCESS|FAILURE)|Tests run:|^\[INFO\] -{20,}$|^\[INFO\] Total time"),
    "kubernetes_docker": (r"^Step \d+/\d+ :|^#\d+ \[|^Events:",
                          r"^Successfully (built|tagged)|^ERROR: failed to solve|^#\d+ DONE|^-{6}$"
                          r"|successfully rolled out"),
    "android_gradle": (r"^> Task :|^FAILURE: Build failed|^\* What went wrong:|^\* Try:",
                       r"^BUILD (FAILED|SUCCESSFUL) in|actionable tasks?:|^\* Get more help"),
    "xcode_log": (r"^(CompileSwift|CompileC|Ld|CodeSign|ProcessInfoPlistFile|PhaseScriptExecution|SwiftCompile"
                  r"|CompileSwiftSources) |^=== BUILD TARGET",
                  r"^\*\* BUILD (FAILED|SUCCEEDED) \*\*|^The following build commands failed:"),
    "java_stack": (r"Exception in thread|^Caused by:|^\s*Suppressed:|^[a-z][\w.$]*(Exception|Error)(: |$)",
                   r"^\s*\.\.\. \d+ (more|common frames omitted)"),
    "dotnet": (r"^Build FAILED\.|^Unhandled exception\.|^Unhandled Exception:",
               r"^Time Elapsed|^\s*\d+ Error\(s\)|^\s*\d+ Warning\(s\)"),
    "webpack_vite": (r"^(ERROR|WARNING) in |^vite v|building for production",
                     r"compiled (successfully|with)|built in \d"),
    "unity_unreal": (r"^-----CompilerOutput|Log\w+: Error:|^Crash", r"^-----EndCompilerOutput|^Exiting|Log\w+: Display:"),
    "noise_filter": (r"% Total|^Searching |^Generating ", r"^\d+ bytes .* copied|^Generating|saved \["),
    "cloud_log": (r'^\$ (aws|gcloud|az|oci) |^\| @timestamp|,"Traceback', r'^\|-|"$'),
    "pytest": (r"^_{3,} .* _{3,}$|^={3,} (FAILURES|ERRORS) ={3,}$|^-{3,} Captured .* -{3,}$",
               r"^={3,} .* ={3,}$"),
    "terraform": (r"^\s*# \S+ (will|must) be|will perform the following actions:|^\s*[-+~] resource \"|^╷",
                  r"^\s*}$|^Plan: \d+ to add|^╵|^No changes\."),
    "helm": (r"^NOTES:|^RESOURCES:|^==> v1", r"^(NAME|LAST DEPLOYED|NAMESPACE|STATUS|REVISION|TEST SUITE):"),
    "ansible": (r"^(PLAY|TASK|RUNNING HANDLER) \[.*\] \*+$|^PLAY RECAP \*+$",
                r"^PLAY RECAP \*+$|^\S+\s+: ok=\d+"),
    "cloudformation": (r"^[-+]{3,}|^\|\s+\w+\s+\|$", r"^[-+]{3,}"),
    "pulumi": (r"^(Previewing update|Updating) \(|^Resources:$|^Diagnostics:$|^Outputs:$",
               r"^Duration: |^\s+\d+ unchanged$"),
    "bazel": (r"^=+ Test output for //|^INFO: From |^INFO: Analyzed",
              r"^={60,}$|^INFO: Build completed|^FAILED: Build did NOT complete|^Executed \d+ out of"),
    "protobuf": (r"^\$ protoc |^\S+\.proto:\d+:\d+:", r"^\S+\.proto:\d+:\d+:|^libprotoc"),
}

# Summarisers whose claims are being mended on their own branches, with the kinds of rows ("lines":
# lines and pairs, "windows", "spans") that wait for them: those rows run once they land.
MENDED_ELSEWHERE = {}
# Summarisers whose failing rows wait for a mend that no branch holds yet.
NOT_YET_MENDED = {}
# Lines of other summarisers' tools in a summariser's fixtures (a CI log runs pytest), with the
# summariser that takes them: they wait for it as its own rows do.
OTHER_TOOLS_LINES = {
    "FAILED test_calc.py::test_add_negative - assert -5 == -6": "pytest",
    "=========================== short test summary info ============================": "pytest",
}
# Lines of a summariser's fixtures that another plugin takes with the host's lines around them,
# with that plugin: their rows wait for it likewise.
TAKEN_BY_ANOTHER_PLUGIN = {}
# Pieces that cost one host lines for a known reason, by summariser: the line the piece holds and
# the host. A helm release report with its notes, put right below a line that block
# de-duplication takes out of its slice (a git log's repeated "Author:" line), opens its slice as
# helm's own output does, so its notes run to the next blank line over the host's "Date:" line.
KNOWN_LOSSES = {"helm": ("NOTES:", "foreign/git_log_ci.txt")}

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


def distinct_windows(summariser, lengths):
    """The windows of `lengths` consecutive lines of the summariser's fixtures that are not blank,
    one of each form, file by file and length by length."""
    found = {}
    for _, text in readable_files(summariser.fixtures):
        lines = text.splitlines()
        for length in lengths:
            for start in range(len(lines) - length + 1):
                group = lines[start:start + length]
                if all(line.strip() for line in group):
                    found.setdefault(tuple(map(line_form, group)), "\n".join(group))
    return list(found.values())


def evenly(items, most):
    """At most `most` of the items, spread evenly over them."""
    items = list(items)
    if len(items) <= most:
        return items
    return [items[i * len(items) // most] for i in range(most)]


@functools.lru_cache(maxsize=None)
def pieces(summariser):
    """The distinct lines of the summariser's fixtures that are not blank, one of each form, and
    the pairs of such adjacent lines; at most MOST_PIECES of them, spread evenly."""
    return evenly(distinct_windows(summariser, (1, 2)), MOST_PIECES)


@functools.lru_cache(maxsize=None)
def windows(summariser):
    """The distinct windows of three to eight consecutive lines of the summariser's fixtures that
    are not blank, one of each form; at most MOST_WINDOWS of them, spread evenly."""
    return evenly(distinct_windows(summariser, range(3, LONGEST_WINDOW + 1)), MOST_WINDOWS)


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


def lost_lines_in(host, text):
    """The host's lines that come back from the host alone but not from `text`, the host with
    other lines put in."""
    alone = restored_alone(host)
    restored = set(tidied_lines(compress_and_restore(text).restored))
    return [line for line in dict.fromkeys(tidied_lines(host)) if line in alone and line not in restored]


def lost_lines(host, piece):
    """The host's lines that come back without the piece but not with it."""
    return lost_lines_in(host, with_line(host, piece))


def test_enough_hosts_and_lines():
    assert len({name for name, _, _ in hosts()}) >= 40
    for summariser in SUMMARISERS:
        assert len(pieces(summariser)) >= 10, summariser.plugin


def pending(summariser, piece, kind="lines"):
    taken = OTHER_TOOLS_LINES | TAKEN_BY_ANOTHER_PLUGIN
    plugin = next((taken[line] for line in piece.split("\n") if line in taken), summariser.plugin)
    if kind in MENDED_ELSEWHERE.get(plugin, ()):
        return [pytest.mark.skip(reason=f"{plugin}'s claim is mended on its own branch")]
    if kind in NOT_YET_MENDED.get(plugin, ()):
        return [pytest.mark.skip(reason=f"{plugin}'s claim waits for a mend")]
    return []


CASES = [pytest.param(summariser, piece, id=f"{summariser.plugin}-{i}", marks=pending(summariser, piece))
         for summariser in SUMMARISERS for i, piece in enumerate(pieces(summariser))] + [
    pytest.param(summariser, window, id=f"{summariser.plugin}-w{i}", marks=pending(summariser, window, "windows"))
    for summariser in SUMMARISERS for i, window in enumerate(windows(summariser))]


@pytest.mark.parametrize("summariser, piece", CASES)
def test_lines_of_a_summarisers_tool_cost_other_outputs_none_of_their_lines(summariser, piece):
    line, known_host = KNOWN_LOSSES.get(summariser.plugin, (None, None))
    failures = {f"{name} ({variant})": lost[:3] for name, variant, host in hosts()
                if not (name == known_host and line in piece.split("\n")) and (lost := lost_lines(host, piece))}
    assert failures == {}, piece


@functools.lru_cache(maxsize=None)
def span_pairs(summariser):
    """Each line of the summariser's fixtures that opens a span paired with each that closes one,
    one line of each form; at most MOST_SPAN_PAIRS pairs, spread evenly."""
    opens, closes = (re.compile(marker) for marker in SPAN_MARKERS[summariser.plugin])
    openers, closers = {}, {}
    for _, text in readable_files(summariser.fixtures):
        for line in text.splitlines():
            if opens.search(line):
                openers.setdefault(line_form(line), line)
            if closes.search(line):
                closers.setdefault(line_form(line), line)
    # Taken diagonal by diagonal (the i-th opener with the (i + d)-th closer), so that few pairs
    # still hold every opener and every closer.
    openers, closers = list(openers.values()), list(closers.values())
    pairs = sorted(((i, j) for i in range(len(openers)) for j in range(len(closers))),
                   key=lambda ij: ((ij[1] - ij[0]) % len(closers), ij[0]))
    return evenly(((openers[i], closers[j]) for i, j in pairs if openers[i] != closers[j]), MOST_SPAN_PAIRS)


def with_lines_apart(host, opener, closer, gap):
    """The host with `opener` put into the middle of a paragraph and `closer` `gap` host lines after
    it (nearer the start where the host ends sooner)."""
    lines = host.splitlines(keepends=True)
    at = max(1, min(middle_of_a_paragraph(host), len(lines) - gap))
    line_end = "\r\n" if lines[at - 1].endswith("\r\n") else "\n"
    return "".join(lines[:at] + [opener + line_end] + lines[at:at + gap] + [closer + line_end] + lines[at + gap:])


SPAN_CASES = [pytest.param(summariser, opener, closer, gap, id=f"{summariser.plugin}-k{gap}-{i}",
                           marks=pending(summariser, opener, "spans"))
              for summariser in SUMMARISERS for i, (opener, closer) in enumerate(span_pairs(summariser))
              for gap in SPAN_GAPS]


def test_every_summariser_has_lines_that_open_and_close_its_spans():
    for summariser in SUMMARISERS:
        assert span_pairs(summariser), summariser.plugin


@pytest.mark.parametrize("summariser, opener, closer, gap", SPAN_CASES)
def test_a_span_opened_and_closed_in_another_output_costs_it_none_of_its_lines(summariser, opener, closer, gap):
    failures = {f"{name} ({variant})": lost[:3] for name, variant, host in hosts()
                if (lost := lost_lines_in(host, with_lines_apart(host, opener, closer, gap)))}
    assert failures == {}, f"{opener}\n... {gap} host lines ...\n{closer}"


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
    unchecked = {plugin for plugin, kinds in MENDED_ELSEWHERE.items() if "lines" in kinds} | {"cloudformation"}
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
