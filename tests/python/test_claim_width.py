"""A summarising plugin takes a slice only for its tool's own lines: one ordinary line that holds
another plugin's words, put into the middle of a paragraph of a real output of another kind,
costs that output none of the lines that it keeps without the line, and comes back itself.
Checked for each pair of line and output, for the output cut below 2048 bytes (dispatched whole)
and as it is above 2048 bytes (cut into paragraph slices)."""
import functools
import fnmatch
from dataclasses import dataclass

import pytest

from support import DATA_DIR, compress_and_restore, tidied, tidied_lines

SLICED_SIZE = 2048


@dataclass(frozen=True)
class Foreign:
    """An ordinary `line` of some output that holds the words of another plugin (`words`). It is
    not put into the outputs named by `home` (globs under tests/data), which are of its own kind."""

    name: str
    line: str
    words: str
    home: str = ""


FOREIGN_LINES = [
    # Namespaces and type names that end in "::error" or "::Error"
    Foreign("tracing_error_target",
            "2024-05-01T10:00:07.703120Z ERROR ledger::api::error: request failed kind=LimitExceeded status=422",
            "a Rust tracing line whose target module is named error", "foreign/rust_*"),
    Foreign("env_logger_error_target", "[2024-05-01T10:00:05Z ERROR ledger::api::error] settlement rejected: 409 Conflict",
            "an env_logger line whose target module is named error", "foreign/rust_*"),
    Foreign("rustc_note_std_error", "  = note: required for `ParseError` to implement `std::error::Error`",
            "a rustc note naming a trait path"),
    Foreign("ruby_client_error",
            "/app/lib/shop/client.rb:42:in `request': Connection refused (Shop::Client::Error)",
            "a Ruby error line with a namespaced error class", "foreign/ruby_*"),
    Foreign("rails_template_error", "ActionView::Template::Error (undefined method `name' for nil):",
            "a Rails log line", "foreign/rails_*"),
    Foreign("cpp_error_code", "src/fs.cpp:12:5: note: candidate: 'bool remove(const path&, std::error_code&)'",
            "a g++ note with a parameter of a namespaced type", "gcc_log/*"),
    Foreign("rust_frame_error_module", "   4: ledger::api::error::check",
            "a frame of a Rust backtrace in a module named error", "foreign/rust_backtrace.txt rust_go/*"),
    # CI runner words in other tools' lines
    Foreign("compose_exit", "web-1 exited with code 1", "docker compose's line for a container that stopped",
            "foreign/compose_up.txt"),
    Foreign("echo_error_command", "      - run: echo \"::error file=src/tax.py::rounding differs\"",
            "a CI configuration line that writes a workflow command"),
    Foreign("diff_group_command", "+          echo \"::group::Install dependencies\"",
            "a diff line adding a workflow command"),
    Foreign("ci_commit_subject", "3f9c2a1 [ci] cache pip downloads", "a one-line commit whose subject says [ci]",
            "foreign/git_log_ci.txt"),
    Foreign("circleci_path", "\tmodified:   .circleci/config.yml", "git status naming the CI configuration file",
            "foreign/git_log_ci.txt"),
    Foreign("buildkite_agent_path", "lrwxrwxrwx 1 root root 32 May  1 10:00 buildkite -> /usr/bin/buildkite-agent",
            "a listing line of a link to the agent's program"),
    Foreign("circleci_prose", "Note: the CircleCI cache was restored for this run", "prose naming a CI service"),
    Foreign("buildkite_agent_pin", "Pinned buildkite-agent to 3.62", "a changelog line naming the agent"),
    Foreign("travis_prose", "The travis job for this branch is still queued, so we merged by hand.",
            "prose naming a CI service"),
    Foreign("repl_list", ">>> [1, 2] + [3]", "a Python REPL line", "foreign/python_repl.txt"),
    Foreign("pipeline_prose", "See the [Pipeline] section of the Jenkinsfile for the stages.", "prose about a pipeline"),
    # protobuf words
    Foreign("psql_missing_type", "ERROR:  type \"citext\" does not exist", "PostgreSQL's error for an unknown type",
            "foreign/psql_* routing/psql_session.txt db_log/*"),
    Foreign("psql_banner", "Type \"help\" for help.", "psql's banner", "foreign/psql_* routing/psql_session.txt"),
    Foreign("python_banner", "Type \"help\", \"copyright\", \"credits\" or \"license\" for more information.",
            "the Python REPL's banner", "foreign/python_repl.txt"),
    Foreign("rustc_field_warning", "warning: field `count` is never read", "a rustc warning about a field",
            "foreign/cargo_* foreign/rust_backtrace.txt rust_go/*"),
    Foreign("protoc_variable", "PROTOC=/usr/local/bin/protoc", "a Makefile variable naming the compiler"),
    Foreign("protoc_version_key", "protoc_version = \"25.1\"", "a configuration key naming the compiler"),
    Foreign("protoc_package_status", "protoc: 3.21.12-3 (installed)", "a package tool's status line"),
    Foreign("protoc_comment", "# protoc --go_out=gen api/order.proto", "a comment quoting the compiler's command"),
    Foreign("grep_proto_hit", "api/order.proto:12:message Order {", "a grep hit in a .proto file"),
    Foreign("grep_proto_indented_hit", "api/order.proto:13:  int64 id = 1;", "a grep hit of an indented .proto line"),
    Foreign("dpkg_libprotoc", "ii  libprotoc32:amd64      3.21.12-3          amd64        protocol buffers compiler library",
            "a dpkg listing line of the compiler library", "routing/dpkg_l.txt"),
    # cloudformation words
    Foreign("stack_arn", "    stack:   arn:aws:cloudformation:us-east-1:123456789012:stack/shop-network/1a2b3c4d",
            "a deploy script's line naming a stack by its ARN", "foreign/deploy_script.log"),
    Foreign("stack_state_prose", "deploy: stack shop-staging reached UPDATE_COMPLETE after 94s",
            "a deploy script's line with a stack state word", "foreign/deploy_script.log"),
    # terraform, helm, bazel, ansible words
    Foreign("test_plan", "Test plan: push twice and compare the step times.", "a commit message's test plan",
            "foreign/git_log_ci.txt"),
    Foreign("billing_plan", "billing plan: pro (renews 2024-06-01)", "a settings line"),
    Foreign("yaml_plan_key", "  plan: enterprise", "a YAML key named plan", "routing/deployment.yaml"),
    Foreign("publishing_release", "Publishing release \"v1.4.2\" to the package index", "a release script's line"),
    Foreign("build_completed", "Build completed successfully in 12s", "a build tool's closing line"),
    Foreign("bazel_info_prose", "INFO: Build completed in 4.2s (docs site)", "a site generator's closing line"),
    Foreign("bazel_analyzed_prose", "INFO: Analyzed 57 target files", "a linter's count line"),
    Foreign("bazel_comment", "# bazel build //app:server --config=release", "a comment quoting a build command"),
    Foreign("bazel_indented_command", "    bazel test //orders/...", "a README's indented command"),
    Foreign("executing_task", "Executing task [build] for target linux-x64", "a task runner's line"),
    Foreign("display_usage", "  display [--json] [--all] <id>    show one record", "a help text's usage line",
            "routing/flake8_help.txt"),
    Foreign("playbook_prose", "Run the deploy play [staging] before the migration.", "prose naming a play"),
    # pytest words
    Foreign("collected_samples", "collected 3 samples from sensor 7", "a measurement tool's line"),
    Foreign("gc_collected", "gc: collected 1024 objects in 3ms", "a runtime's garbage collector line"),
    Foreign("cargo_test_id", "test money::tests::test_parse_cents ... FAILED", "a cargo test line with a Rust test id",
            "foreign/cargo_test* routing/cargo_test.txt rust_go/*"),
    Foreign("pytest_frame_path",
            "  File \"/usr/lib/python3/dist-packages/_pytest/runner.py\", line 341, in from_call",
            "a traceback frame in pytest's own package", "pytest/* routing/pytest_failures.txt python_traceback/*"),
    Foreign("pip_pytest", "Requirement already satisfied: pytest in ./venv/lib/python3.11/site-packages (8.1.1)",
            "pip naming the package"),
    Foreign("pytest_pin", "pytest==8.1.1", "a requirements line"),
    # yaml, kubernetes, node and other words
    Foreign("tap_diagnostic_key", "  actual:", "a TAP diagnostic key without its value", "foreign/node_test_tap.txt"),
    Foreign("docstring_entry", "    order_missing: the order does not exist or was deleted",
            "an indented docstring entry", "foreign/messages.py"),
    Foreign("changelog_bullet", "- Dropped support for Python 3.7; importing the package on it fails with an ERROR.",
            "a changelog bullet", "foreign/CHANGELOG.md routing/git_readme.md"),
    Foreign("kubectl_prose", "kubectl rollout restart deployment/web was run by the on-call engineer",
            "prose naming a cluster command"),
    Foreign("segfault", "Segmentation fault (core dumped)", "a shell's report of a crashed program"),
    Foreign("npm_err_prose", "The npm ERR! lines above come from the postinstall script.", "prose quoting npm"),
    Foreign("java_at_prose", "Look at the error at the top of the log first.", "prose with the word at"),
    Foreign("maven_build_prose", "BUILD SUCCESS is printed even when tests were skipped.", "prose quoting Maven"),
    Foreign("go_fail_prose", "FAIL: the checksum of vendor/modules.txt changed", "a script's failure line"),
]


def is_host_kind(name):
    """Documents that a parser reads whole, and diffs (a line in a hunk is a line of the diff),
    are no hosts: a line put into them would become part of their content."""
    return not name.endswith((".json", ".xml", ".html", ".sarif", ".yaml", ".csv", "diff.txt", "_u.txt"))


# Real outputs that the lines go into, above 2048 bytes (cut into paragraph slices) and below it.
HOSTS = [
    "routing/cprofile.txt", "routing/dpkg_l.txt", "routing/find_name.txt", "routing/tar_tv.txt",
    "routing/flake8_help.txt", "routing/pytest_failures.txt", "routing/git_readme.md", "routing/git_log_stat.txt",
    "routing/psql_session.txt", "routing/du_h.txt", "routing/pylint.txt", "routing/svn_log_verbose.txt",
    "routing/git_blame.txt", "routing/hg_log_verbose.txt", "routing/pip_list.txt", "routing/ls_la.txt",
    "routing/grep_rn.txt", "routing/app_log.jsonl", "routing/worker_log.jsonl",
    "maven/test_failure.log", "maven/dependency_downloads.log", "db_log/postgresql.log",
    "vcs/git/log_graph_full_long.txt", "vcs/git/help.txt",
    "foreign/rust_tracing.log", "foreign/CHANGELOG.md", "foreign/messages.py", "foreign/compose_up.txt",
    "foreign/asan_report.txt", "foreign/valgrind_memcheck.txt", "foreign/git_log_ci.txt",
    "foreign/pytest_param_ids.txt",
    "routing/eslint.txt", "routing/build_crlf.log", "routing/make_gcc.log", "routing/cargo_test.txt",
    "routing/node_error.txt", "routing/javac.txt", "routing/tsc.txt", "routing/java_exception.txt",
    "routing/git_status.txt", "foreign/ruby_traceback.txt",
    "foreign/rust_env_logger.log", "foreign/rails_development.log", "foreign/git_bisect.txt",
]


def read_host(name):
    return (DATA_DIR / name).read_bytes().decode("utf-8")


def head_below(text, size):
    """The first lines of `text` that fit in `size` bytes."""
    lines, used = [], 0
    for line in text.splitlines(keepends=True):
        used += len(line.encode())
        if used > size:
            break
        lines.append(line)
    return "".join(lines)


def host_variants():
    """Each host as it is, and the first lines of those above 2048 bytes cut below it (room is
    left for the line put in)."""
    variants = []
    for name in HOSTS:
        text = read_host(name)
        variants.append((name, "whole", text))
        if len(text.encode()) > SLICED_SIZE:
            variants.append((name, "head", head_below(text, SLICED_SIZE - 200)))
    return variants


VARIANTS = host_variants()


def middle_of_a_paragraph(text):
    """The index of the line before which a line goes: the line nearest the middle of `text`
    whose line before it is not blank either, and that is no repeat of that line."""
    lines = text.splitlines(keepends=True)
    middle = len(lines) // 2
    places = [i for i in range(1, len(lines))
              if lines[i].strip() and lines[i - 1].strip() and lines[i] != lines[i - 1]]
    return min(places, key=lambda i: (abs(i - middle), i))


def with_line(text, line):
    lines = text.splitlines(keepends=True)
    at = middle_of_a_paragraph(text)
    line_end = "\r\n" if lines[at - 1].endswith("\r\n") else "\n"
    return "".join(lines[:at] + [line + line_end] + lines[at:])


@functools.lru_cache(maxsize=None)
def restored_alone(name, variant):
    """The tidied lines that come back from a host compressed alone."""
    text = next(text for n, v, text in VARIANTS if (n, v) == (name, variant))
    return frozenset(tidied_lines(compress_and_restore(text).restored))


def is_home(foreign, name):
    return any(fnmatch.fnmatch(name, glob) for glob in foreign.home.split())


def losses(foreign, name, variant, text):
    """The lines of the host that come back without the foreign line but not with it, and the
    foreign line itself where the host keeps the lines on both sides of it (where it does not,
    the host's own plugin summarises that part of it, as it would any line there)."""
    alone = restored_alone(name, variant)
    restored = set(tidied_lines(compress_and_restore(with_line(text, foreign.line)).restored))
    lost = [line for line in dict.fromkeys(tidied_lines(text)) if line in alone and line not in restored]
    lines = text.splitlines()
    at = middle_of_a_paragraph(text)
    if tidied(lines[at - 1]) in alone and tidied(lines[at]) in alone and tidied(foreign.line) not in restored:
        lost.append(f"(the line put in) {foreign.line}")
    return lost


def test_the_tables_hold_what_they_promise():
    assert len({foreign.name for foreign in FOREIGN_LINES}) == len(FOREIGN_LINES)
    assert all(map(is_host_kind, HOSTS))
    assert all(len(text.encode()) + 200 < SLICED_SIZE for _, variant, text in VARIANTS if variant == "head")


@pytest.mark.parametrize("text, line, expected", [
    ("a\nb\n\nc\nd\ne\n", "X", "a\nb\n\nc\nX\nd\ne\n"),
    ("a\r\nb\r\n", "X", "a\r\nX\r\nb\r\n"),
    ("a\na\nb\n", "X", "a\na\nX\nb\n"),
])
def test_the_line_goes_into_the_middle_of_a_paragraph(text, line, expected):
    assert with_line(text, line) == expected


@pytest.mark.parametrize("foreign", FOREIGN_LINES, ids=lambda foreign: foreign.name)
def test_a_foreign_line_costs_an_output_none_of_its_lines(foreign):
    failures = {}
    for name, variant, text in VARIANTS:
        if is_home(foreign, name):
            continue
        if lost := losses(foreign, name, variant, text):
            failures[f"{name} ({variant}, {len(text.encode())} bytes)"] = lost[:3] + (
                [f"... {len(lost)} lines lost"] if len(lost) > 3 else [])
    assert failures == {}
