"""The records that the README's "What it does not do" names are the ones the plugins write: for
each record kind it names, a real output under tests/data or examples/ whose compressed form holds
such a record, in the form the README gives it (its "N" a number, its "…" any text). The README is
read for the kinds it names: a kind named there without a row here fails."""
import re
from dataclasses import dataclass
from typing import Optional, Tuple, Union

import pytest

from support import DATA_DIR, EXAMPLES_DIR, compress_and_restore

README = DATA_DIR.parents[1] / "README.md"
SECTION = "## What it does not do"


@dataclass(frozen=True)
class Row:
    """`named` as the README writes it, quotes or backticks included; `source` the output (a path
    under tests/data, "examples/<name>", or several joined as one text); `form` a pattern searched
    in each line where the README's own form does not read as one (a value of its example, a
    record inside a line); `where` "restored" (what decompress gives) or "tokens" (the record's
    tokens, for records that decompress rewrites)."""

    named: str
    source: Union[str, Tuple[str, ...]]
    form: Optional[str] = None
    where: str = "restored"


GO_TEST_TIME = r" \([\d.]+s\)$"
RECORDS = [
    # The generic cleaner and the noise filter
    Row('" ×N"', "generic_text/wait_for_queue.log", r"\S ×\d+$"),
    Row('"[T] "', "generic_text/wait_for_queue.log"),
    Row('" (and N similar lines suppressed)"', "noise_filter/doxygen_generating.txt",
        r"\S \(and \d+ similar lines suppressed\)$"),
    Row("`[HEX_DUMP]`", "noise_filter/xxd_dump.txt", r"^\[HEX_DUMP: "),
    Row('"[HEX_DUMP: N chars]"', "noise_filter/xxd_dump.txt"),
    Row("`[BINARY_DATA]`", "noise_filter/executable_head.bin", r"^\[BINARY_DATA: "),
    Row('"[BINARY_DATA: Size=NB, MD5=…]"', "noise_filter/executable_head.bin",
        r"^\[BINARY_DATA: Size=\d+B, MD5=[0-9a-f]+\]$"),
    Row('"$VCS git"', "vcs/az/account_no_login.txt"),
    Row('"$VCS"', "vcs/az/account_no_login.txt", r"^\$VCS "),
    # Infrastructure tools
    Row("`PLAN: +a ~c -d`", "terraform/plan_create_update_destroy_replace.txt", r"^PLAN: \+\d+ ~\d+ -\d+$"),
    Row('"computed: N attrs"', "terraform/plan_create_update_destroy_replace.txt"),
    Row("`ST:[CLEAN]`", "terraform/plan_no_changes.txt", r"^ST:\[CLEAN\]$"),
    Row("`TASK [install] changed:web1[nginx,git] ok:web2`", "ansible/run_failed.txt",
        r"^TASK \[[^]]+\]( [a-z]+:\S+)+$"),
    Row("`RECAP:`", "ansible/run_failed.txt", r"^RECAP: \S+ ok=\d+ "),
    Row('" detail:"', "ansible/run_failed.txt", r"^TASK \[copy releases\] .* failed:web1\[broken\] detail:msg=non-zero return code$"),
    Row("`OPS: +N ~N -N`", "pulumi/preview.txt", r"^OPS: \+\d+ ~\d+ -\d+$"),
    Row("`RES: `", "helm/upgrade_resources.txt"),
    # A run of helm's without a report where helm's command and news claim the text
    Row('"ROLLBACK: success"', "helm/upgrade_then_rollback.txt"),
    Row('"REPO_UPDATE: repos=N"', "helm/upgrade_then_repo_update.txt", r"^REPO_UPDATE: repos=2$"),
    Row('"DEPS: downloads=N"', "helm/upgrade_then_dependency_build.txt", r"^DEPS: downloads=2$"),
    # and a run of terraform's without a plan where an apply's lines claim the text
    Row('"IMPORT: successful"', "terraform/apply_then_import.txt"),
    Row('"WS: * staging"', "terraform/apply_then_workspace.txt"),
    Row("`EVENTS: STATUS=N …`", "cloudformation/stack_events_table.txt", r"^EVENTS: ([A-Z_]+=\d+ ?)+$"),
    # Servers and databases
    Row('"[!PG] pid=42 ERROR: message"', "db_log/postgresql.log", r"^\[!PG\] pid=\d+ ERROR: \S"),
    Row('"[PG] pid=42 DUR: 9.067ms|statement"', "db_log/postgresql.log",
        r"^\[PG\] pid=\d+ DUR: [\d.]+ms\|SELECT id, customer$"),
    Row('"SLOW"', "db_log/postgresql.log", r"^\[PG\] pid=\d+ SLOW: 150\.687ms\|SELECT pg_sleep\(0\.15\)$"),
    Row('"[MY] tid=1 System: message"', "db_log/mysql8_error.log", r"^\[MY\] tid=\d+ System: \S"),
    Row('"MONGO|ctx=conn12|COMMAND|I|…"', "db_log/mongodb.log"),
    Row('"!REDIS|role=M|ERR|…"', "db_log/redis.log"),
    Row("`$W|SUMMARY|`", "examples/nginx_access.log"),
    Row("`$W|TOP_URL|`", "examples/nginx_access.log"),
    Row("`$W|TOP_IP|`", "examples/nginx_access.log"),
    Row("`$W|ROUTINE|`", "examples/nginx_access.log"),
    Row("`!$W|SCAN|`", "examples/nginx_access.log"),
    Row("`!$W|BURST|`", "examples/nginx_access.log"),
    Row("`!$W|ANOMALY|`", "examples/nginx_access.log"),
    Row("`$IP1`", "web_log/nginx_traffic.log", r"\$IP1\b", "tokens"),
    Row("`$UA_BROWSER`", "examples/nginx_access.log", r"\$UA_BROWSER\b", "tokens"),
    Row("`$W|DICT_IP|`", "examples/nginx_access.log", where="tokens"),
    Row("`$W|DICT_UA|`", "examples/nginx_access.log", where="tokens"),
    Row("`$W|A|`", "web_log/nginx_combined.log", where="tokens"),
    Row("`$W|E|`", "web_log/nginx_error.log", where="tokens"),
    # CI and cloud logs
    Row("`CI|SUMMARY|`", "ci_log/jenkins_pipeline.log"),
    Row("`CI|STEP|`", "ci_log/jenkins_pipeline.log"),
    Row("`!CI|ERROR|`", "ci_log/jenkins_pipeline.log"),
    Row("`PYTEST:`", "ci_log/gitlab_ci.log"),
    Row('"[GO TEST]"', "ci_log/jenkins_pipeline.log", r"^\[GO TEST\] \d+ passed, \d+ failed"),
    Row('"$CL|META|"', "cloud_log/gcp_export.jsonl", r"^\$CL\|META\|providers=\w+\|sources=.*\|records=\d+$"),
    Row('"projects/shop-prod/run.goog"', "cloud_log/gcp_export.jsonl",
        r"^\$CL\|META\|providers=gcp\|sources=projects/shop-prod/run\.goog\|records=5$"),
    Row('"INFO: 10.0.0.7:0 - "', "cloud_log/gcp_export.jsonl", r'^INFO: [\d.]+:0 - "[A-Z]+ \S+ HTTP/1\.1" \d{3} ERR$'),
    # JSON lines, YAML and diffs
    Row('"... N lines truncated ..."', "ndjson/jq_compact.jsonl"),
    Row('"PKG: name | N tests, N passed, N failed, N skipped"', "ndjson/go_test.jsonl",
        r"^PKG: \S+ \| \d+ tests, \d+ passed, \d+ failed, \d+ skipped$"),
    Row('"✗ name (time)"', "ndjson/go_test.jsonl", r"^  ✗ \w+" + GO_TEST_TIME),
    Row('"SUMMARY: N packages, N tests, …"', "ndjson/go_test.jsonl"),
    Row('"$YAML|"', "yaml/github_workflow.yml", where="tokens"),
    Row('"...depth limit..."', "yaml/pyyaml_deep_settings.yaml", r'^ +level20: "\.\.\.depth limit\.\.\."$'),
    Row('"... N more elements truncated ..."', "yaml/pyyaml_job_long_command.yaml",
        r'^ *- "\.\.\. \d+ more elements truncated \.\.\."$'),
    Row('" ... N context lines suppressed ..."', "vcs/git/diff_long_context.txt",
        r"^  \.\.\. \d+ context lines suppressed \.\.\.$"),
    # Compilers and build tools
    Row("`$GCC`", "examples/gcc_build.log"),
    Row('"$GCC file:line:col level message"', "examples/gcc_build.log", r"^\$GCC \S+:\d+:\d+ (error|warning|note) \S"),
    Row('"[DIAG] N context lines omitted"', "gcc_log/gcc_warnings.log"),
    Row('"| label"', "examples/gcc_build.log", r"^ +\| \w"),
    Row('"[WARNING] Same warning … repeated N times …"', "gcc_log/gcc_warnings.log"),
    Row('"[SUMMARY]"', "examples/gcc_build.log", r"^\[SUMMARY\] \d+ (errors|warnings|notes)\b"),
    Row("`$CMAKE`", "gcc_log/cmake_configure.log"),
    Row('"$CMAKE C=GNU 12.2.0"', "gcc_log/cmake_configure.log"),
    Row('"$CMAKE detect:ok C compiler ABI info"', "gcc_log/cmake_configure.log"),
    Row('"$CMAKE build_dir …"', "gcc_log/cmake_configure.log"),
    Row("`$LD`", "gcc_log/ld_undefined.log"),
    Row('"$LD main.c .text+0x20 undef start_engine"', "gcc_log/ld_undefined.log"),
    Row('"make[1] $MAKE 1 Entering /tmp/widget-engine/src/util"', "gcc_log/make_k_j4.log"),
    Row('"[CARGO] Compiling N crates (details suppressed)"', "rust_go/cargo_build_errors.log"),
    Row('"[CARGO] Finished …"', "rust_go/cargo_test_ignored.log"),
    Row('"[TEST] Running N tests"', "rust_go/cargo_test_failure.log"),
    Row('"[TEST] N passed, N failed, N ignored"', "rust_go/cargo_test_failure.log",
        r"^\[TEST\] \d+ passed, \d+ failed, \d+ ignored( \(details below\))?$"),
    Row('" (details below)"', "rust_go/cargo_test_failure.log", r"^\[TEST\] .* ignored \(details below\)$"),
    Row('"[ERROR_STATS] error[E0308] occurred 2 times; …"', "rust_go/cargo_build_errors.log",
        r"^\[ERROR_STATS\] error\[E\d{4}\] occurred \d+ times(; .*)?$"),
    Row('"[GO TEST] N passed, N failed"', "rust_go/go_test_packages.log"),
    Row('", N skipped"', "rust_go/go_test_fail.log", r"^\[GO TEST\] \d+ passed, \d+ failed, \d+ skipped$"),
    Row('"$FUNC"', "gcc_log/objdump_d.log"),
    Row('"$ASM"', "gcc_log/objdump_d.log"),
    Row('"$RELOC"', "gcc_log/objdump_r.log"),
    Row('"$OBJ"', "gcc_log/objdump_t.log"),
    Row('"$SECTION"', "gcc_log/objdump_h.log"),
    Row('"$NM"', "gcc_log/nm.log"),
    Row('"$SIZE"', "gcc_log/size.log"),
    Row('"$AR…"', "gcc_log/ar_rcsv.log"),
    Row("`$CTEST`", ("gcc_log/make_k_j4.log", "gcc_log/ctest.log")),
    Row('"$CTEST pass #1 unit_ok"', ("gcc_log/make_k_j4.log", "gcc_log/ctest.log")),
    Row('"$CTEST start Start_1:_unit_ok"', ("gcc_log/make_k_j4.log", "gcc_log/ctest.log")),
    Row("`$NINJA`", "gcc_log/ninja_build.log"),
    # Test reports and package tools
    Row("`JUNIT|SUMMARY|`", "artifact_summary/pytest_junit.xml"),
    Row("`!JUNIT|FAIL|`", "artifact_summary/pytest_junit.xml"),
    Row("`!JUNIT|ERROR|`", "artifact_summary/pytest_junit.xml"),
    Row("`JUNIT|PROPS|`", "artifact_summary/pytest_junit.xml"),
    Row("`JUNIT|SKIP|`", "artifact_summary/pytest_junit.xml"),
    Row("`JUNIT|SLOW|`", "artifact_summary/pytest_junit.xml"),
    Row("`SARIF|SUMMARY|`", "artifact_summary/flawfinder_clean.sarif"),
    Row('"[ESLINT] N problems (…)"', "nodejs/eslint_stylish.log"),
    Row('"[ESLINT] Top errors: …"', "nodejs/eslint_stylish.log", r"^\[ESLINT\] Top errors: no-unused-vars \(8\), no-undef \(4\)$"),
    Row('"(first 5 errors shown, N suppressed)"', "nodejs/eslint_stylish.log", r"^\(first 5 errors shown, 11 suppressed\)$"),
    Row('"[JEST] Tests: …"', "nodejs/jest_fail.log"),
    Row('"[VITEST] Tests: …"', "nodejs/vitest_run.log"),
    Row('"[TSC] N errors, N warnings"', "nodejs/tsc_related.log"),
    Row('"[JUNIT] Tests run: …"', "maven/build_success.log"),
    Row('"[JAVAC] Warning: …"', "maven/test_failure.log"),
    Row('"[JAVAC] Error: …"', "maven/compile_error_short.log"),
    Row('"[INFO] 1 error"', "maven/compile_error_two_files.log"),
    Row('"[MAVEN] BUILD …"', "maven/compile_error_two_files.log"),
    Row('"[JAVADOC] Generating HTML documentation (N lines suppressed)"', "maven/javadoc_site.log"),
    Row('"[PNPM] install deprecated=N …"', "nodejs/pnpm_install.log"),
    Row('"[YARN] install warnings=N steps=N"', "nodejs/yarn_install.log"),
    Row('"added N packages in Ns"', "nodejs/npm_install.log"),
    Row('"[LS] N entries"', "ls_listing/object_store.txt"),
    Row('"[LS] N entries"', "ls_listing/object_store.txt", r"^2024-05-05 03:00:01 7340032 backups/media/thumbnails 2024-05\.tar$"),
    Row('"[GRADLE] tasks=N …"', "android_gradle/android_build_failure.log"),
    Row('"[FRONTEND_ASSETS: N items, N KiB total]"', "webpack_vite/vite_build.log",
        r"^\[FRONTEND_ASSETS: \d+ items, [\d.]+ KiB total\]$"),
    Row('"[WEBPACK] Main assets: …"', "nodejs/webpack_build.log"),
    Row('"[MODULES] N …"', "webpack_vite/webpack4_build.log"),
    Row('"[HMR] N modules updated"', "webpack_vite/vite_dev_hmr.log"),
    Row('"[BUILD_SUMMARY] N errors, N warnings"', "webpack_vite/webpack4_build.log"),
    Row('"$XC|PROBE|xN"', "xcode_log/build_failed.log", r"^\$XC\|PROBE\|x\d+$"),
    # pytest
    Row('"PYTEST: passed=N failed=N skipped=N errors=N xfail=N xpass=N"', "pytest/pytest_verbose.log"),
    Row('" reruns=N"', "pytest/pytest_reruns.log", r"^PYTEST: .* xpass=\d+ reruns=\d+$"),
    Row('" deselected=N"', "pytest/pytest_deselected_warnings.log", r"^PYTEST: .* xpass=\d+ deselected=\d+ "),
    Row('" warnings=N"', "pytest/pytest_deselected_warnings.log", r"^PYTEST: .* warnings=\d+$"),
    Row('"FAILED file::test"', "pytest/pytest_quiet.log", r"^FAILED \S+\.py::\w+"),
    Row('"Interrupted: N errors during collection"', "pytest/pytest_collection_errors_quiet.log",
        r"^!+ Interrupted: \d+ errors during collection !+$"),
    Row('"PYTEST:"', "pytest/pytest_verbose.log"),
    Row('"XDIST:"', "pytest/pytest_xdist.log"),
    Row('"JUNITXML:"', "pytest/pytest_junitxml.log"),
    Row('"COVERAGE:"', "pytest/pytest_cov.log"),
    # Transcripts and stack traces
    Row('"DB_PASS=[REDACTED]"', "shell_session/env_grep.txt", r"^DB_PASS=\[REDACTED\]$"),
    Row('"[DUPLICATE]"', "java_stack/workers.log", r"^\[DUPLICATE\] Same exception occurred \d+ times"),
    Row('"[DUPLICATE] Similar Type #N: …"', "python_traceback/repeated.log",
        r"^\[DUPLICATE\] Similar \w+ #\d+: \w+: "),
    Row('"[STACK]"', "java_stack/recursion.log", r"^\t?\[STACK\] \d+ frames"),
    Row('"[SUPPRESSED]"', "java_stack/resources.log", r"^\t*\[SUPPRESSED\] \d+ exceptions"),
    # Records that decompress rewrites, seen in the tokens
    Row('"PG|pid=1|…"', "db_log/postgresql.log", r"^PG\|pid=\d+\|", "tokens"),
    Row('"$W|E|…"', "web_log/nginx_error.log", where="tokens"),
    Row('"$PY|TB…"', "python_traceback/value_error.log", where="tokens"),
    Row('"$PY|"', "python_traceback/value_error.log", where="tokens"),
    Row('"$ND|"', "node_error/type_error.log", where="tokens"),
    Row('"$JST|"', "java_stack/checkout.log", where="tokens"),
    Row('"$JEX|"', "java_stack/checkout.log", where="tokens"),
    Row('"$JCB|"', "java_stack/checkout.log", where="tokens"),
    Row('"$SYS|"', "syslog/syslog.log", where="tokens"),
    Row('"PG|"', "db_log/postgresql.log", where="tokens"),
    Row('"MY|"', "db_log/mysql8_error.log", where="tokens"),
    Row('"$W|A|"', "web_log/nginx_combined.log", where="tokens"),
    Row('"$W|E|"', "web_log/nginx_error.log", where="tokens"),
    Row('"$XC|"', "xcode_log/build_failed.log", r"^\$XC\|[A-Z]+\|", "tokens"),
    Row('"$XC|PROBE|"', "xcode_log/build_failed.log"),
    Row('"$JSON|"', "json/jq_pretty.json", where="tokens"),
    Row('"$TOML|"', "toml_ini/Cargo.toml", where="tokens"),
    Row('"$YAML|"', "yaml/kubectl_deployment.yaml", where="tokens"),
    Row('"$CODE|"', "smart_code/inventory_cache.cpp", where="tokens"),
    Row('"$S|N"', "smart_code/inventory_cache.cpp", r"^\$S\|\d+\S", "tokens"),
    Row('"[SEC]"', "privacy/build_log_with_secrets.log", r"\[SEC\]"),
]

# Kinds the README names that no real output under tests/data shows, with the tests that do.
ELSEWHERE = {
    '"paths: "': "a legend of directories that file lines share: tests/cpp/gcc_log_plugin_test.cpp "
                 "(ALegendOfRelativePathsRestores)",
    '"GENERATED: N files"': "protoc 3.21 prints no \"Generated\" lines: tests/cpp/protobuf_plugin_test.cpp",
    '"[PK]"': "no private key is kept among the fixtures: tests/python/test_privacy.py",
}

# Texts the README quotes that read like records but are lines of the tools' input.
NOT_RECORDS = {
    '"[INFO] Building"': "Maven's line that opens a module's build",
    '"[INFO]"': "the prefix of Maven's lines",
    '"[ERROR]"': "the prefix of Maven's error lines",
    "`host : ok=N …`": "a row of ansible's recap",
    '"Found N errors"': "TypeScript's closing line",
    '"(node:N) "': "the prefix of Node.js warnings",
}


def readme_text():
    """The README with its lines joined: a name may be broken across lines."""
    return " ".join(README.read_text(encoding="utf-8").split())


def named_spans():
    """What the section quotes, bullet by bullet (a quote that a bullet leaves open reaches no
    further): each text in double quotes (a quote escaped by a backslash inside) or backticks,
    with them."""
    section = README.read_text(encoding="utf-8").split(SECTION, 1)[1]
    spans = []
    for bullet in re.split(r"\n- ", section):
        text = " ".join(bullet.split())
        spans += [match.group(0) for match in re.finditer(r'"(?:\\.|[^"\\])*"|`[^`]*`', text)]
    return spans


# A quoted text that reads as a record: a "$" or "!" tag, a bracketed upper-case tag, an upper-case
# name before "|" or ":", a count "N", an ellipsis that opens it or a fold mark.
RECORD_LIKE = re.compile(r"^(!?\$[A-Z]|!?\[[A-Z!][A-Z_ !]*[]:]|!?[A-Z][A-Z_]+[|:]|\s*\.\.\.)|\bN\b|×")


def record_kinds_named():
    return sorted({span for span in named_spans() if len(span) <= 64 and RECORD_LIKE.search(span[1:-1])})


def record_pattern(named):
    """A line that starts as the README writes the record: "N" a number, "…" any text; a record
    written as a whole line (words after its tag) is the whole line, a tag alone or a name in
    backticks a prefix."""
    quoted = named[1:-1]
    pattern = re.escape(quoted).replace("…", ".*")
    pattern = re.sub(r"\bN(?=s\b|\b)", r"\\d+", pattern)
    whole = not named.startswith("`") and " " in quoted.strip() and not quoted.endswith("…")
    return re.compile(f"^{pattern}" + ("$" if whole else ""))


def read_source(name):
    path = EXAMPLES_DIR.parent / name if name.startswith("examples/") else DATA_DIR / name
    data = path.read_bytes()
    # Binary data goes in as Python reads it with one character per byte.
    return data.decode("latin-1") if path.suffix == ".bin" else data.decode("utf-8")


def compressed_lines(row):
    sources = (row.source,) if isinstance(row.source, str) else row.source
    result = compress_and_restore("".join(map(read_source, sources)))
    text = result.compressed if row.where == "tokens" else result.restored
    return text.replace("\r\n", "\n").split("\n")


def test_the_patterns_read_the_readmes_forms():
    assert record_pattern('"[TSC] N errors, N warnings"').match("[TSC] 3 errors, 0 warnings")
    assert not record_pattern('"[TSC] N errors, N warnings"').match("[TSC] 3 errors, 0 warnings, 1 more")
    assert record_pattern('"added N packages in Ns"').match("added 3 packages in 2s")
    assert record_pattern('"[JAVAC] Error: …"').match("[JAVAC] Error: cannot find symbol in A.java:1:2")
    assert record_pattern("`CI|STEP|`").match("CI|STEP|n=Test st=failed l=10 e=4 w=0")


def test_the_readme_is_read_for_the_kinds_it_names():
    kinds = record_kinds_named()
    for named in ('"[GO TEST]"', "`CI|SUMMARY|`", '"... N lines truncated ..."', '" ×N"', '"$VCS git"',
                  '"[PK]"', '"PG|pid=1|…"'):
        assert named in kinds
    for quoted in ('"Plan:"', '"Resources:"', '"Error: "', '"FAILED"', '"[Pipeline] "', '"##[error]"'):
        assert quoted in named_spans() and quoted not in kinds


def test_every_record_kind_the_readme_names_has_a_row():
    rows = {row.named for row in RECORDS} | set(ELSEWHERE) | set(NOT_RECORDS)
    assert [named for named in record_kinds_named() if named not in rows] == []


@pytest.mark.parametrize("named", [row.named for row in RECORDS] + list(ELSEWHERE) + list(NOT_RECORDS))
def test_each_row_names_a_text_of_the_readme(named):
    assert named in readme_text()


@pytest.mark.parametrize("row", RECORDS, ids=[f"{row.named}@{row.where}" for row in RECORDS])
def test_a_record_the_readme_names_comes_from_a_fixture(row):
    lines = compressed_lines(row)
    if row.form is None:
        pattern = record_pattern(row.named)
        assert any(pattern.match(line) for line in lines), "\n".join(lines)
    else:
        assert any(re.search(row.form, line) for line in lines), "\n".join(lines)
