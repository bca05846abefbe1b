"""The restored text holds no line that the input did not have: over every fixture under
tests/data and every sample of examples/, alone and a folder's fixtures joined past 2048 bytes,
each line that decompress gives back is
- a line of the input, line ends, white space and the tidying that the README's "What it does not
  do" names set aside (time stamps, the generic cleaner's "[T] " mark and " ×N" folding);
- a line of the input as a plugin rewrites it (REWRITES), or with a secret or a SQL literal
  replaced by its placeholder (PLACEHOLDERS);
- a record, summary or marker line of a plugin (RECORDS);
- a line of a document that its plugin writes back in its own layout: the same JSON value, lines
  of markup joined where white space between tags is no text, a TOML or YAML line holding only
  names of the input.
Each allowance holds only in the form it names: an input-like line that is in no input fails."""
import fnmatch
import json
import re
from dataclasses import dataclass
from typing import Callable, Union

import pytest

from support import DATA_DIR, EXAMPLES_DIR, RoundTrip, compress_and_restore, error_lines, tidied
from test_error_lines_kept import FIXTURES, SLICED_SIZE, case_id, joined_cases, past
from test_error_lines_kept import joined as joined_fixtures


@dataclass(frozen=True)
class Record:
    """A line of `plugin`'s own making that matches `form` (the whole line, white space folded);
    `why` says what it stands for."""

    plugin: str
    form: str
    why: str


@dataclass(frozen=True)
class Rewrite:
    """In the outputs named by `fixtures` (globs under tests/data, or sample names), a line of the
    input comes back with every match of `part` replaced by `by` (a replacement text or a function
    of the match; a line end in it makes several lines); `why` names the rewrite. The rewrites of
    an output apply each on its own and one after the other (a line may come back at any step)."""

    fixtures: str
    part: str
    by: Union[str, Callable]
    why: str


@dataclass(frozen=True)
class Placeholder:
    """In the outputs named by `fixtures`, a line of the input comes back with pieces of it
    replaced by `marker` (a pattern): the line is the input line with each marker standing for
    the text it replaced (`stands_for`, a pattern)."""

    fixtures: str
    marker: str
    stands_for: str
    why: str


CI_SUMMARY = "a CI log's summary record, its step records and the record of its first error"
WEB_SUMMARY = "a web access log's summary: counts, top lists, request groups, scans, bursts and anomalies"
BINUTILS = "objdump, readelf, nm, size and ar output becomes records without addresses and machine bytes"

RECORDS = [
    # Version control and diffs
    Record("vcs", r"\$VCS (git|hg|svn|p4|cvs|bzr|fossil|darcs)", "the tool the VCS router detected, named on a line"),
    Record("git_diff", r"\.\.\. \d+ context lines suppressed \.\.\.", "a run of unchanged lines inside a hunk"),
    # Build logs
    Record("gcc_log", r"\[DIAG\] \d+ context lines omitted", "the excerpt lines of a diagnostic"),
    Record("gcc_log", r"\[SUMMARY\]( \d+ (errors|warnings|notes),?)+", "the counts of a build's diagnostics"),
    Record("gcc_log", r"\[WARNING\] Same warning \[-W[\w-]+\] .* repeated \d+ times \(first \d+ shown, \d+ suppressed\)",
           "a warning repeated at many places"),
    Record("gcc_log", r"\$(FUNC|ASM|RELOC|OBJ|SECTION|NM|SIZE|AR\w*)( .*)?", BINUTILS),
    Record("gcc_log", r"\$NINJA \d+/\d+ .*", "a Ninja build step"),
    Record("gcc_log", r"\$CTEST .*", "a CTest line"),
    Record("gcc_log", r"\$CMAKE .*", "a CMake configure line"),
    Record("gcc_log", r"\$LD .*", "a linker error"),
    Record("gcc_log", r"(make(\[\d+\])? )?\$MAKE .*", "make's directory and recipe lines"),
    Record("rust_go", r"\[(CARGO|TEST|GO TEST|ERROR_STATS)\] .*", "cargo's and go's build and test summaries"),
    Record("maven", r"\[(MAVEN|JAVAC|JAVADOC|JUNIT)\] .*", "Maven's build line, javac's and javadoc's diagnostics, "
           "the test totals"),
    Record("maven", r"symbol: .+ location: .+", "javac's symbol and location lines of an error, on one line"),
    Record("android_gradle", r"\[GRADLE\] .*|\[RES_WARN_AGG: .*\]", "a Gradle build's task counts, Android's "
           "resource warnings of one kind"),
    Record("nodejs", r"\[(ESLINT|JEST|VITEST|TSC|WEBPACK|NPM|YARN|PNPM)\] .*", "a JavaScript tool's counts and failures"),
    Record("nodejs", r"\(first \d+ errors shown, \d+ suppressed\)", "ESLint's problems beyond the first five"),
    Record("webpack_vite", r"\[FRONTEND_ASSETS: .*\]|\[(HMR|MODULES|BUILD_SUMMARY)\] .*",
           "a bundler's assets, module counts, hot updates and diagnostics counts"),
    Record("xcode_log", r"\$XC\|[A-Z]+\|.*", "an Xcode build's records"),
    Record("unity_unreal", r"\[ENGINE_ASSETS: .*\]", "a run of asset-loading lines"),
    # Test runners and reports
    Record("pytest", r"PYTEST: passed=\d+ failed=\d+ skipped=\d+ errors=\d+ xfail=\d+ xpass=\d+( reruns=\d+)?"
           r"( deselected=\d+)?( warnings=\d+)?", "a pytest run's outcome counts"),
    Record("pytest", r"(XDIST|JUNITXML|COVERAGE): .*", "pytest's lines about workers, reports and coverage"),
    Record("artifact_summary", r"!?(JUNIT|SARIF)\|[A-Z]+\|.*", "a test report's or analysis log's summary and results"),
    Record("ndjson", r"\.\.\. \d+ lines truncated \.\.\.", "a run of JSON lines between the first and last five"),
    Record("ndjson", r"(go test -json|PKG: \S+ \| .*|SUMMARY: \d+ packages, .*|[✗✓] \w+ \([\d.]+s\))",
           "go test JSON events"),
    # Stack traces
    Record("java_stack python_traceback", r"\[(STACK|DUPLICATE|SUPPRESSED|CHAINED|SUMMARY)\] .*",
           "folded frames, repeated traces and a trace's exception types"),
    # CI, cloud and infrastructure
    Record("ci_log", r"!?CI\|[A-Z]+\|.*", CI_SUMMARY),
    Record("cloud_log", r"\$CL\|[A-Z]+\|.*", "a cloud log's summary lines"),
    Record("cloud_log", r"(INFO|WARNING|ERROR): [\w.:\[\]-]+:0 - \"[A-Z]+ \S+ HTTP/1\.1\" \d{3}( [\w ]+)?",
           "a cloud request record as an access line"),
    # A host that a task delegated to another is "web1 -> localhost", as ansible writes it.
    Record("ansible", r"TASK \[[^]]+\]( [a-z]+:(\S| -> )+)+( detail:.+)?",
           "an ansible task, each host's outcome and the details of its results"),
    Record("ansible", r"RECAP: .*", "an ansible run's recap"),
    Record("ansible", r"ERROR! YAML syntax: .* @\S+:\d+:\d+", "an ansible syntax error with its place"),
    Record("pulumi", r"(OPS: .*|[ACMRDU] [\w-]+:[\w/-]+:\w+ \S+)", "a pulumi preview's operations and resources"),
    Record("cloudformation", r"(EVENTS: .*|\|( [^|]+ \|)+)", "CloudFormation's event counts and table rows"),
    Record("helm", r"NAME: \S+ \| LAST DEPLOYED: .*|RES: .*", "a helm release's status and resources"),
    Record("helm", r"ROLLBACK: success|REPO_UPDATE: repos=\d+|DEPS: downloads=\d+",
           "the status of a run without a release report"),
    Record("terraform", r"PLAN: .*|[ACDMR] [\w.\[\]\"-]+|computed: \d+ attrs|ST:\[\w+\]",
           "a terraform plan's counts and one record per resource"),
    Record("terraform", r"IMPORT: successful|WS: \* \S+", "the status of an import or a workspace switch"),
    # Servers and databases
    Record("web_log", r"!?\$W\|[A-Z_]+\|.*", WEB_SUMMARY),
    Record("db_log", r"\[!?(PG|MY)\] (pid|tid)=\d+ .*", "a PostgreSQL or MySQL record"),
    Record("db_log", r"!?(REDIS\|role=\w|MONGO\|ctx=\S+?)\|.*", "a Redis or MongoDB record"),
    # Documents and text
    Record("yaml", r"- \"\.\.\. \d+ more elements truncated \.\.\.\"", "a YAML sequence beyond its limit"),
    Record("yaml", r"\S+: \"\.\.\.depth limit\.\.\.\"", "a YAML value nested beyond its limit"),
    Record("protobuf", r"PROTOC: \d+ errors?, \d+ warnings?", "protoc's counts"),
    Record("sql", r"INSERT INTO .*\(\.\.\. \d+ bytes truncated \.\.\.\);", "a long INSERT value list's size note"),
    Record("ls_listing", r"\[LS\] \d+ entries", "a directory listing's count"),
    Record("noise_filter", r"\[HEX_DUMP: \d+ chars\]|\[BINARY_DATA: .*\]", "a hexadecimal run or binary bytes"),
    Record("noise_filter", r".* \(and \d+ similar lines suppressed\)", "a run of build noise"),
    Record("privacy", r"\[legend\] \[[A-Z]+\]=.*", "what a redaction marker stands for"),
    Record("shell_session", r"\S+[$#] \[\d+ empty prompts skipped\]|\[\.\.\. compressed \d+ progress bar updates \.\.\.\]",
           "a run of empty prompts, a progress meter"),
]

REWRITES = [
    Rewrite("*", r"^(\s*\|)[\s^~+\-_|/\\]*(?=\S)", r"\1 ",
            "a gutter line under a diagnostic keeps its label without the marks before it"),
    Rewrite("*", r"^(@@ -\d+(,\d+)? \+\d+(,\d+)? @@).*", r"\1", "a hunk header loses the heading after its second @@"),
    Rewrite("*", r"^(\S+?:\d+:\d+): (error|warning|note|fatal error): ", r"$GCC \1 \2 ",
            "a gcc or clang diagnostic becomes a $GCC record of its place, level and message"),
    Rewrite("pytest/* ci_log/* routing/pytest_* foreign/pytest_* pytest_run.log",
            r"^(\S+::.*?\S)\s+(FAILED|ERROR)(\s*$|\s+[\[(]).*", r"\2 \1", "a failed test's verbose line names the outcome first"),
    Rewrite("pytest/*", r"^\[gw\d+\] \[\s*\d+%\] (FAILED|ERROR) (\S+)\s*$", r"\1 \2",
            "an xdist worker's failed test names the outcome first"),
    Rewrite("rust_go/* ci_log/*", r"^(--- FAIL: \w+) \([\d.]+s\)$", r"\1", "a go test failure without its duration"),
    Rewrite("web_log/*", r"\b\d+#\d+: \*\d+ ", "0#0: *0 ", "nginx error lines without process, thread and connection"),
    Rewrite("spring_boot/*", r"^.*?\b(INFO|DEBUG)\s+\d+ --- (\[[^]]*\]\s*)+(\S+)\s+: ", r"\3 ",
            "Spring Boot INFO and DEBUG lines without time stamp, level, process id and thread"),
    Rewrite("php_ruby/*", r"<[^>]*>", "", "PHP and Ruby error pages without their HTML tags"),
    Rewrite("dotnet/*", r"\([^()]*\)(?=( in |$))", "(...)", ".NET frames without their parameter lists"),
    Rewrite("cloud_log/* kubernetes_docker/*",
            r'^[^{]*\{.*"(content|log_content|message|msg|textPayload|log)": ?"((?:[^"\\]|\\.)*?)(\\n)?".*\}$', r"\2",
            "a JSON log line comes back as its message"),
    Rewrite("cloud_log/*.csv web_log/*.csv", r'^(?:[^,"]*,)+"?((?:[^"]|"")*?)"?$', r"\1",
            "a CSV export of a cloud log comes back as the messages of its records"),
    Rewrite("cloud_log/*.csv web_log/*.csv", r'""', '"', "the quotes in a CSV field's message"),
    Rewrite("cloud_log/*.txt", r"^\|.*\|\s*(.*?)\s*\|$", r"\1", "a pipe table of a cloud log tool: its messages"),
    Rewrite("cloud_log/*", r"^\S+ \d{4}/\d\d/\d\d/\[\$LATEST\]\w+ ", "",
            "a cloud log tool's lines without their time and stream"),
    Rewrite("cloud_log/*", r"^\[[A-Z]+\]\t\S+\t[\w-]+\t", "", "a Lambda line's message without level and request id"),
    Rewrite("node_error/*", r"^\(node:\d+\) ", "", "Node.js warnings without their process prefix"),
    Rewrite("nodejs/*", r"^(added \d+ packages?), and audited \d+ packages?( in \S+)$", r"\1\2",
            "npm's closing line without its audit count"),
    Rewrite("maven/*", r"^(\[INFO\] [\s|+\\-]+[\w.-]+:[\w.-]+):(jar|war|pom|zip|test-jar):", r"\1:",
            "Maven's dependency-tree lines without their packaging type"),
    Rewrite("spring_boot/* maven/*", r"^(\[INFO\] )?(Download(ing|ed) from [\w-]+): ", r"\2 ",
            "Maven's download lines without level and colon"),
    Rewrite("spring_boot/*", r"^.*?\b(INFO|DEBUG)\s+\d+ --- .*?Initializing (ExecutorService|Bean) '(.*?)'.*",
            r"Init bean \3", "Spring Boot's line that sets up a bean names the bean"),
    Rewrite("protobuf/*", r"^(\S+\.proto):(\d+):\d+: (warning|error): ", r"\3 \1:\2: ",
            "protoc's diagnostics name their level first"),
    Rewrite("protobuf/*", r"^(\S+\.proto):(\d+):\d+: (?!warning|error)", r"error \1:\2: ",
            "protoc's errors name their level first"),
    Rewrite("web_log/*.csv cloud_log/*.csv", r'^[^,]*,(\w+),"?([^"]*)"?$', r"\2 | provider=\1",
            "a row of a cloud log export that is no access line: its message and provider"),
]

PLACEHOLDERS = [
    Placeholder("*", r"\[(AWSID|AWSKEY|BEARER|DBCRED|GHTOK|JWT|LLMKEY|PK|REDACTED|SEC|UR)\]", r".+?",
                "a secret is masked for good"),
    Placeholder("sql/* routing/psql_session.txt", r"\?", r"(?:[^']|'')*?", "a SQL literal inside a statement is a placeholder"),
]


# Documents that their plugin writes back in its own layout (TOML and YAML with their strings
# quoted, their lists laid out and an empty value spelt "null" as the plugin writes them): a line
# of such a document may hold only names of the input.
RELAID_DOCUMENTS = "toml_ini/* yaml/* routing/deployment.yaml"


def says(line):
    """What a restored line says, set apart from how it is laid out: as a terminal shows it,
    without a time stamp or the generic cleaner's "[T] " mark at its start, white space folded."""
    line = error_lines.without_time_stamp(error_lines.visible_text(line)).removeprefix("[T] ")
    return " ".join(line.split())


def input_says(line):
    """What an input line says, in the forms it may come back in: with or without its leading time
    stamp (CI and database logs lose theirs), or as the generic cleaner marks a clock time."""
    visible = error_lines.visible_text(line)
    return {" ".join(form.split()) for form in (visible, error_lines.without_time_stamp(visible),
                                                 tidied(line).removeprefix("[T] "))}


def outputs():
    names = [f"tests/data/{name}" for name in FIXTURES]
    names += [f"examples/{path.name}" for path in sorted(EXAMPLES_DIR.iterdir())
              if path.suffix in (".log", ".txt")]
    return names


def path_of(name):
    return (DATA_DIR.parent / name.removeprefix("tests/")) if name.startswith("tests/") else EXAMPLES_DIR.parent / name


def short_names(names):
    return [name.removeprefix("tests/data/").removeprefix("examples/") for name in names]


def named(names, globs):
    """Whether one of the outputs `names` is named by one of the blank-separated `globs`."""
    return any(fnmatch.fnmatch(name, glob) for name in short_names(names) for glob in globs.split())


def applies(rule, names):
    return named(names, rule.fixtures)


def rewritten_forms(names, text):
    """What the lines of `text` may say after the rewrites of the outputs `names`."""
    rules = [rule for rule in REWRITES if applies(rule, names)]
    forms = set()
    for line in text.split("\n"):
        line = error_lines.without_escapes(line.removesuffix("\r"))
        forms |= input_says(line)
        steps = line
        for rule in rules:
            steps = re.sub(rule.part, rule.by, steps)
            for form in (re.sub(rule.part, rule.by, line), steps):
                forms = forms.union(*map(input_says, form.split("\n")))
    return forms


# Markup documents whose white space between tags goes where it is no text (between block-level
# tags, or the elements of an XML document), so that lines join: a joined line is lines of the
# input, one after the other, met at such tags or with one blank between them.
JOINED_MARKUP = "xml_html/* routing/page.html routing/pom.xml"
INLINE_TAG = re.compile(r"</?(a|abbr|b|cite|code|dfn|em|i|kbd|mark|q|s|samp|small|span|strong|sub|sup|u|var)\b",
                        re.IGNORECASE)


def meets_at_tags(left, right):
    """Whether two lines may join without a blank: both sides are tags, not both of inline
    elements (white space between those is text)."""
    if not (left.endswith(">") and right.startswith("<")):
        return False
    return not (INLINE_TAG.match(left[left.rfind("<"):]) and INLINE_TAG.match(right))


def joined(names, text, line):
    """Whether `line` is lines of the markup documents `names` joined."""
    if not named(names, JOINED_MARKUP):
        return False
    pieces = [piece.strip() for piece in text.split("\n") if piece.strip()]

    def rest_joins(at, rest):
        if not rest:
            return True
        if at >= len(pieces):
            return False
        for glue in ("", " "):
            if glue == "" and not meets_at_tags(pieces[at - 1], pieces[at]):
                continue
            if rest.startswith(glue + pieces[at]) and rest_joins(at + 1, rest[len(glue + pieces[at]):]):
                return True
        return False

    return any(line.startswith(piece) and rest_joins(at + 1, line[len(piece):])
               for at, piece in enumerate(pieces) if piece and len(piece) < len(line))


def relaid(names, text, line):
    """Whether `line` is a line of a document that its plugin writes back in its own layout, and
    holds only names that the input holds."""
    line = re.sub(r"\\[nt\\\"]", " ", line)
    line = re.sub(r":\s+null$", ":", line)
    return named(names, RELAID_DOCUMENTS) and error_lines.names(line) <= error_lines.names(text)


def same_json(text, line):
    """Whether `line` is a JSON value of the input (a line of it, or all of it) written in the
    JSON plugin's layout: compact, its members in key order."""
    if not line.startswith(("{", "[")):
        return False
    try:
        value = json.loads(line)
    except ValueError:
        return False
    for given in [text] + [given for given in text.split("\n") if given.lstrip().startswith(("{", "["))]:
        try:
            if json.loads(given) == value:
                return True
        except ValueError:
            continue
    return False


def placeholder_pattern(rule, line):
    """`line` as a pattern in which each marker of `rule` stands for the text it replaced."""
    pattern, end = "", 0
    for marker in re.finditer(rule.marker, line):
        pattern += re.escape(line[end:marker.start()]) + f"(?:{rule.stands_for})"
        end = marker.end()
    return re.compile(pattern + re.escape(line[end:]))


def invented_lines(names, text):
    """The lines of the restored text of `text`, which holds the outputs `names`, that none of the
    allowances explains."""
    known = rewritten_forms(names, text)
    inputs = list(known)
    placeholders = [rule for rule in PLACEHOLDERS if applies(rule, names)]
    records = [re.compile(rule.form) for rule in RECORDS]
    invented = []
    for line in compress_and_restore(text).restored.split("\n"):
        said = says(line)
        folded = re.fullmatch(r"(.*) ×\d+", said)
        if not said or said in known or (folded and folded.group(1) in known):
            continue
        if (any(record.fullmatch(said) for record in records) or relaid(names, text, line)
                or joined(names, text, said) or same_json(text, said)):
            continue
        if any(placeholder_pattern(rule, said).fullmatch(given) for rule in placeholders for given in inputs
               if re.search(rule.marker, said)):
            continue
        invented.append(said)
    return invented


@pytest.mark.parametrize("text, restored_line, invented", [
    ("a  b\n", "a b", False),
    ("2024-05-01T10:00:00.1234567Z   step one\n", "step one", False),
    ("10:00:01 started\n", "[T] started", False),
    ("x\nx\nx\n", "x ×3", False),
    ("-- Looking for sys/types.h\n", "paths: Looking for sys=Looking for sys", True),
])
def test_a_restored_line_is_invented_only_when_no_allowance_explains_it(text, restored_line, invented,
                                                                        monkeypatch):
    monkeypatch.setattr("test_invented_lines.compress_and_restore", lambda _: RoundTrip("", restored_line + "\n", {}))
    assert bool(invented_lines(["tests/data/gcc_log/x.log"], text)) is invented


@pytest.mark.parametrize("name", outputs())
def test_the_restored_text_holds_no_line_the_input_did_not_have(name):
    assert invented_lines([name], path_of(name).read_bytes().decode("utf-8")) == []


@pytest.mark.parametrize("names", joined_cases(), ids=case_id)
def test_fixtures_joined_past_2048_bytes_gain_no_line(names):
    text = past(joined_fixtures(names), SLICED_SIZE)
    assert invented_lines([f"tests/data/{name}" for name in names], text) == []
