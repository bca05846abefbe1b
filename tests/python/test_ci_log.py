"""The CI log plugin through compress and decompress: runner envelopes come off, runs become records."""
import io
import os
import re
import subprocess
import sys

import brevora
import pytest
from hypothesis import given, settings, strategies as st
from ci_runner_lines import missing_in_order, non_runner_lines
from support import assert_grows_linearly, compress_and_restore, read_fixture, tidied
from test_claim_width import head_below, with_line
from test_summariser_claims import lost_lines_in, with_lines_apart

STAMP = re.compile(r"^\d{4}-\d\d-\d\dT[\d:.]+Z ", re.MULTILINE)


def record_lines(text, prefix):
    return [line for line in text.splitlines() if line.startswith(prefix)]


# A short run whose cargo "running N tests" line stands among its first fifteen lines once the
# envelope is off: the rust_go plugin claims it with 1.0 over this plugin's 0.94, and its fold
# would be longer than the lines it replaces, so the run comes back as it stands.
CARGO_TEST_NEAR_THE_TOP = {"azure_pipelines.log"}

# Routing case: a Travis job whose step is a pytest run is test output to the classifier, so the
# pytest plugin, preferred for it, claims it before this plugin (whose records of the run its C++
# tests check); the output takes the pytest report's form.
PYTEST_RUN = {"travis.log"}
ERROR_WORDS = re.compile(r"error|fatal|panic", re.IGNORECASE)


def test_failing_github_actions_run_gives_summary_and_first_error():
    log = read_fixture("ci_log/github_actions_raw.log")
    assert len(log) < 2048 and STAMP.search(log)
    result = compress_and_restore(log)
    assert len(result.compressed) < len(log)
    (summary,) = record_lines(result.compressed, "CI|SUMMARY|")
    assert summary.startswith("CI|SUMMARY|provider=github_actions status=failed ")
    # The runner's own lines form the envelope, whose one error record is its first error
    # annotation; the test output underneath is kept with every error line.
    assert record_lines(result.compressed, "!CI|ERROR|") == ["!CI|ERROR|s=job msg=adds_negative_numbers failed"]
    for line in ("failures:", "test result: FAILED. 1 passed; 1 failed", "error: test failed"):
        assert line in result.compressed
    assert not STAMP.search(result.compressed)


@pytest.mark.parametrize(
    "name, provider",
    [
        ("azure_pipelines.log", "azure_pipelines"),
        ("gitlab_ci.log", "gitlab_ci"),
        ("jenkins_pipeline.log", "jenkins"),
        ("teamcity.log", "teamcity"),
        ("travis.log", "travis_ci"),
    ],
)
def test_each_runner_is_recognised_and_its_run_fails(name, provider):
    log = read_fixture(f"ci_log/{name}")
    result = compress_and_restore(log)
    if name in CARGO_TEST_NEAR_THE_TOP:
        assert result.restored == log
        return
    if name in PYTEST_RUN:
        lines = result.compressed.splitlines()
        assert len(result.compressed) < len(log)
        assert lines[0] == log.splitlines()[0] and not record_lines(result.compressed, "CI|SUMMARY|")
        assert "PYTEST: passed=1 failed=1 skipped=0 errors=0 xfail=0 xpass=0" in lines
        assert result.restored == result.compressed
        failures = [line for line in log.splitlines() if line.startswith("FAILED ") or ERROR_WORDS.search(line)]
        assert failures and all(line in result.restored.splitlines() for line in failures)
        return
    assert len(result.compressed) < len(log)
    (summary,) = record_lines(result.compressed, "CI|SUMMARY|")
    assert summary.startswith(f"CI|SUMMARY|provider={provider} status=failed ")
    assert len(record_lines(result.compressed, "!CI|ERROR|")) == 1


@pytest.mark.parametrize("name", ["github_actions_raw.log", "gitlab_ci.log", "jenkins_pipeline.log"])
def test_a_short_run_peeled_into_summary_and_body_ends_as_its_log_ends(name):
    log = read_fixture(f"ci_log/{name}")
    assert len(log) < 2048 and log.endswith("\n")
    result = compress_and_restore(log)
    assert record_lines(result.compressed, "CI|SUMMARY|")
    assert result.restored.endswith("\n") and not result.restored.endswith("\n\n")


@pytest.mark.parametrize("final_line_feed", [True, False])
def test_time_stamps_come_off_every_line_of_a_long_ci_log(final_line_feed):
    # A step's group that never closes: its lines stay as written, without the runner's stamps.
    lines = ["Current runner version: '2.316.1'", "##[group]Run ./sync.sh", "shell: /usr/bin/bash -e {0}",
             "##[endgroup]", "##[group]Run ./copy.sh"]
    lines += [f"step {i}: copying file number {i} of the bundle" for i in range(200)]
    stamped = [f"2024-05-01T10:{i // 60 % 60:02}:{i % 60:02}.{i:07}Z {line}" for i, line in enumerate(lines)]
    end = "\n" if final_line_feed else ""
    text = "\n".join(stamped) + end
    assert len(text) > 2048
    restored = compress_and_restore(text).restored
    assert not STAMP.search(restored), restored
    assert restored.endswith("\n".join(lines[4:]) + end)


DOTNET_APP_LOG = "".join(f"2024-05-01T10:00:{i:02}.{i * 1234567 % 10**7:07}Z INFO the billing job {i} finished\n"
                         for i in range(5))


@pytest.mark.parametrize("end", ["\n", "\r\n"])
@pytest.mark.parametrize("copies", [1, 40])
@pytest.mark.parametrize("named", ["", "the GitHub Actions runner and the Jenkins agent share this host\n"])
def test_an_application_log_in_the_runners_stamp_form_keeps_its_stamps(named, copies, end):
    # .NET writes its round-trip time in the runner's own form; no runner line, no CI log.
    text = ((DOTNET_APP_LOG + named) * copies).replace("\n", end)
    assert (len(text) < 2048) == (copies == 1)
    restored = compress_and_restore(text).restored.replace("\r\n", "\n").split("\n")
    kept = [line for line in text.replace("\r\n", "\n").split("\n") if line.startswith("2024-")]
    assert all(line in restored or tidied(line) in restored for line in kept), restored[:8]


def test_a_time_stamped_failing_run_is_never_summarised_as_a_success():
    log = read_fixture("ci_log/gitlab_ci.log")
    stamped = "".join(f"2024-05-01T10:00:{i % 60:02}.1234567Z {line}\n" for i, line in enumerate(log.splitlines()))
    summaries = record_lines(compress_and_restore(stamped).compressed, "CI|SUMMARY|")
    assert summaries and all(" status=failed " in summary for summary in summaries)


def panicking_deploy_log(downloads, end):
    """A GitHub Actions job whose only signs of failure are a Rust panic and a fatal line."""
    lines = ["Current runner version: '2.316.1'", "::group::Set up job"]
    lines += [f"Download action repository 'actions/tool{i}@v4' (SHA:{i:040d})" for i in range(downloads)]
    lines += ["::endgroup::", "::group::Run ./deploy.sh", "starting deploy of shop to production",
              "thread 'main' panicked at src/main.rs:14:55:", "FATAL: database unreachable", "::endgroup::"]
    return end.join(lines) + end


@pytest.mark.parametrize("end", ["\n", "\r\n"])
@pytest.mark.parametrize("downloads", [3, 40])
def test_a_run_that_panics_is_no_success(downloads, end):
    log = panicking_deploy_log(downloads, end)
    assert (len(log) < 2048) == (downloads == 3)
    result = compress_and_restore(log)
    restored = result.restored.replace("\r\n", "\n")
    # Below 2048 bytes every line that is no runner line comes back, after a summary where the
    # summary and the lines are shorter than the log; above it, the step that passed collapses
    # into the summary, and the step that failed stays as written.
    summaries = record_lines(restored, "CI|SUMMARY|")
    assert summaries or downloads == 3
    for summary in summaries:
        assert summary.startswith("CI|SUMMARY|provider=github_actions status=failed steps=3 errors=2 "), summary
        # A run keeps one error record, its first error line; the fatal line after it is counted.
        assert record_lines(restored, "!CI|ERROR|") == [
            "!CI|ERROR|s=Run ./deploy.sh msg=thread 'main' panicked at src/main.rs:14:55:"]
    failing_step = ["starting deploy of shop to production", "thread 'main' panicked at src/main.rs:14:55:",
                    "FATAL: database unreachable"]
    wanted = non_runner_lines(log.replace("\r\n", "\n"))[1:] if downloads == 3 else failing_step
    assert missing_in_order(wanted, restored.split("\n")) == []


@pytest.mark.parametrize("end", ["\n", "\r\n"])
def test_an_application_log_keeps_its_time_stamps(end):
    # No CI provider's marker and no stamp in the runner's own form: no CI envelope. The stamps
    # reach the plugins; the plain-text cleaner marks a leading clock time "[T] " (the date and
    # time up to the "Z"), as the README says.
    lines = ["2024-05-01T10:00:01Z INFO mounting volume data", "2024-05-01T10:00:02Z ERROR disk full on volume data",
             "retrying in 5s"]
    marked = [line.replace(line[:len("2024-05-01T10:00:01")], "[T] ") if line[:4] == "2024" else line
              for line in lines]
    for kept in (lines[1:2], lines):
        restored = compress_and_restore(end.join(kept) + end).restored.replace("\r\n", "\n").splitlines()
        assert restored in (kept, [marked[lines.index(line)] for line in kept])


def raw_deploy_log(copies, end):
    """A raw GitHub Actions log: runner stamps and groups, no "##[error]" line; its only signs of
    failure are a Rust panic and a fatal line in the output of a step."""
    lines = ["Current runner version: '2.316.1'", "##[group]Operating System", "Ubuntu", "22.04.4", "LTS",
             "##[endgroup]", "##[group]Run ./deploy.sh"]
    lines += [f"copying file {i} of the bundle to the release folder" for i in range(copies)]
    lines += ["starting deploy of shop to production", "thread 'main' panicked at src/main.rs:14:55:",
              "called `Result::unwrap()` on an `Err` value: Timeout", "FATAL: database unreachable",
              "##[endgroup]", "Cleaning up orphan processes"]
    stamped = [f"2024-05-01T10:00:{i % 60:02}.{i:07}Z {line}" for i, line in enumerate(lines)]
    return end.join(stamped) + end


@pytest.mark.parametrize("end", ["\n", "\r\n"])
@pytest.mark.parametrize("copies", [3, 60])
def test_a_raw_log_whose_errors_stand_in_a_step_is_no_success(copies, end):
    log = raw_deploy_log(copies, end)
    assert (len(log) < 2048) == (copies == 3)
    restored = compress_and_restore(log).restored.replace("\r\n", "\n")
    summaries = record_lines(restored, "CI|SUMMARY|")
    # Under 2048 bytes the log is peeled into a summary of its runner lines and the output below it.
    assert bool(summaries) == (copies == 3)
    for summary in summaries:
        assert " status=failed " in summary and " errors=2 " in summary, summary
    for line in ("thread 'main' panicked at src/main.rs:14:55:", "FATAL: database unreachable"):
        assert line in restored.splitlines()
    if summaries:
        assert record_lines(restored, "!CI|ERROR|") == [
            "!CI|ERROR|s=Run ./deploy.sh msg=thread 'main' panicked at src/main.rs:14:55:"]


@pytest.mark.parametrize("name", ["teamcity.log", "travis.log", "gitlab_ci.log"])
def test_a_summarised_run_ends_as_its_log_ends(name):
    log = read_fixture(f"ci_log/{name}")
    assert log.endswith("\n")
    for text in (log, log.rstrip("\n")):
        restored = compress_and_restore(text).restored
        assert restored.endswith("\n") == text.endswith("\n") and not restored.endswith("\n\n")


@pytest.mark.parametrize("end", ["\n", "\r\n"])
@pytest.mark.parametrize("copies", [1, 3])
def test_a_gitlab_section_is_named_by_the_header_it_shows(copies, end):
    log = read_fixture("ci_log/gitlab_ci.log").replace("\n", end) * copies
    assert (len(log) < 2048) == (copies == 1)
    restored = compress_and_restore(log).restored.replace("\r\n", "\n")
    records = [line for line in restored.split("\n") if line.lstrip("!").startswith("CI|")]
    assert not any("\r" in line or "\x1b" in line for line in records), records
    if copies == 1:
        assert 'CI|STEP|n=Executing "step_script" stage of the job script st=failed' in " ".join(records)
    else:
        # Each copy's step is cut by the blank lines of its test output into paragraphs that
        # the runner's lines do not frame: its lines stay as written.
        assert restored.count("FAILED test_calc.py::test_add_negative - assert -5 == -6") == copies


def as_python_text(raw):
    """What Python's text mode reads of a file holding `raw`: every "\r\n" and lone "\r" a "\n"."""
    return io.TextIOWrapper(io.BytesIO(raw.encode()), encoding="utf-8").read()


def readings(log):
    """The log as users feed it: read as bytes with LF and with CR LF line ends, and in text mode."""
    return {"bytes LF": log, "bytes CRLF": log.replace("\n", "\r\n"), "text": as_python_text(log),
            "text CRLF": as_python_text(log.replace("\n", "\r\n"))}


@pytest.mark.parametrize("copies", [1, 3])
def test_a_gitlab_log_read_in_text_mode_keeps_its_failures(copies):
    # Text mode puts the header of "section_start:<time>:<name>\r\e[0K<header>" on a line of its
    # own; the log still reads as the runner wrote it.
    log = read_fixture("ci_log/gitlab_ci.log") * copies
    assert "\r" in log and (len(log) < 2048) == (copies == 1)
    as_bytes = compress_and_restore(log).restored
    for reading, text in readings(log).items():
        restored = compress_and_restore(text).restored.replace("\r\n", "\n")
        lines = restored.split("\n")
        assert lines.count("E       assert -5 == -6") == copies, (reading, restored)
        assert lines.count("FAILED test_calc.py::test_add_negative - assert -5 == -6") == copies, reading
        assert "Job failed: exit code 1" in restored, reading
        assert "n=section_start:" not in restored and "s=section_start:" not in restored, (reading, restored)
        if copies == 1 and reading.startswith("text"):
            assert restored == as_bytes, reading


def jenkins_pipeline(commands, end="\n"):
    """A Jenkins pipeline of a Build and a failing Test stage; `commands` compiler lines in Build."""
    lines = ["Started by user admin", "[Pipeline] Start of Pipeline", "[Pipeline] node",
             "Running on agent-2 in /var/lib/jenkins/workspace/shop", "[Pipeline] {", "[Pipeline] stage",
             "[Pipeline] { (Build)", "[Pipeline] sh", "+ make"]
    lines += [f"cc -c src/module{i}.c -o build/module{i}.o -Wall -O2" for i in range(commands)]
    lines += ["[Pipeline] }", "[Pipeline] // stage", "[Pipeline] stage", "[Pipeline] { (Test)", "[Pipeline] sh",
              "+ make test", "test_parse ... FAILED", "[Pipeline] }", "[Pipeline] // stage", "[Pipeline] }",
              "[Pipeline] End of Pipeline", "ERROR: script returned exit code 2", "Finished: FAILURE"]
    return end.join(lines) + end


@pytest.mark.parametrize("commands", [3, 40])
def test_a_jenkins_pipeline_names_its_stages_at_every_size(commands):
    log = jenkins_pipeline(commands)
    assert (len(log) < 2048) == (commands == 3)
    for reading, text in readings(log).items():
        restored = compress_and_restore(text).restored.replace("\r\n", "\n")
        summaries = record_lines(restored, "CI|SUMMARY|")
        assert summaries and all(" status=failed " in summary for summary in summaries), (reading, restored)
        # The summary counts the stages, and names those it lists (the notable ones, or all).
        assert all(int(re.search(r" steps=(\d+) ", summary)[1]) > 1 for summary in summaries), (reading, summaries)
        assert re.search(r"^CI\|STEP\|n=(Build|Test) ", restored, re.MULTILINE), (reading, restored)
        # The prefixes that are not summarised stay on their lines.
        assert not any(line in ("{", "stage", "sh", "// stage") for line in restored.split("\n")), reading


def failing_github_log(copies, signal):
    """A time-stamped GitHub Actions run: a step that sets up the job, a long step that succeeds,
    then a short one that a signal ends."""
    lines = ["Current runner version: '2.316.1'", "::group::Set up job"]
    lines += [f"Download action repository 'actions/tool{i}@v4' (SHA:{i:040d})" for i in range(8)]
    lines += ["::endgroup::", "", "::group::Run ./sync.sh"]
    lines += [f"copying file {i} of the bundle to the release folder" for i in range(copies)]
    lines += ["::endgroup::", "", "::group::Run ./deploy.sh", "starting deploy of shop to production", signal,
              "::endgroup::"]
    return "".join(f"2024-05-01T10:00:{i % 60:02}.{i:07}Z {line}\n" for i, line in enumerate(lines))


@pytest.mark.parametrize("signal", ["Segmentation fault (core dumped)", "Aborted (core dumped)", "Killed",
                                    "Bus error (core dumped)", "Illegal instruction (core dumped)"])
@pytest.mark.parametrize("copies", [3, 2_000, 25_000])
def test_a_run_that_fails_anywhere_is_failed_in_every_summary(copies, signal):
    # Below 2048 bytes, about 130 KB (the failing step in a later slice than the first summary),
    # and above 1 MiB (parallel chunks).
    log = failing_github_log(copies, signal)
    assert (len(log) < 2048, len(log) > 1 << 20) == (copies == 3, copies == 25_000)
    for reading, text in readings(log).items():
        if copies == 25_000 and reading != "bytes LF":
            continue
        result = compress_and_restore(text)
        summaries = record_lines(result.restored.replace("\r\n", "\n"), "CI|SUMMARY|")
        # Above 2048 bytes the step that sets up the job passes and collapses into a summary, which
        # tells the status of the whole run; below, every line that is no runner line comes back.
        assert (summaries or copies == 3) and all(" status=failed " in summary for summary in summaries), (
            reading, summaries)
        assert signal in result.restored, reading
        if copies == 3:
            unstamped = STAMP.sub("", text.replace("\r\n", "\n"))
            assert missing_in_order(non_runner_lines(unstamped)[1:], result.restored.replace("\r\n", "\n").split("\n")) == []
        assert compress_and_restore(text).compressed == result.compressed


RUST_TRACING_LOG = "".join(
    f"2024-05-01T10:00:{i % 60:02}.{i * 7919 % 1000000:06}Z  {level} ledger::api::error: "
    f"request {i} to /v1/accounts/{i * 31} {outcome}\n"
    for i, (level, outcome) in enumerate([("INFO", "retrying after 200ms"), ("WARN", "upstream timed out"),
                                          ("ERROR", "giving up: std::error::Error source")] * 4))
DOCKER_COMPOSE_UP = """\
[+] Running 2/2
 ✔ Container shop-db-1   Created
 ✔ Container shop-web-1  Created
Attaching to db-1, web-1
db-1   | 2024-05-01 10:00:01.123 UTC [1] LOG:  database system is ready to accept connections
web-1  | Traceback (most recent call last):
web-1  |   File "/app/manage.py", line 22, in <module>
web-1  |     main()
web-1  |   File "/app/shop/settings.py", line 14, in <module>
web-1  |     SECRET_KEY = os.environ["SECRET_KEY"]
web-1  | KeyError: 'SECRET_KEY'
web-1 exited with code 1
"""
RAILS_ERROR_PAGE = """\
Started GET "/orders/42" for 127.0.0.1 at 2024-05-01 10:00:01 +0000
Processing by OrdersController#show as HTML
  Parameters: {"id"=>"42"}
  Rendered orders/show.html.erb within layouts/application (Duration: 3.1ms | Allocations: 1520)
Completed 500 Internal Server Error in 12ms (ActiveRecord: 1.2ms | Allocations: 4120)

ActionView::Template::Error (undefined method `name' for nil):
    3: <h1>Order <%= @order.id %></h1>
    4: <p><%= @order.customer.name %></p>
app/views/orders/show.html.erb:4
app/controllers/orders_controller.rb:7:in `show'
"""
GIT_LOG = """\
commit 4f1c2a9e0b7d3c5a1e2f3b4c5d6e7f8091a2b3c4
Author: Dev One <dev1@example.com>
Date:   Wed May 1 10:00:01 2024 +0000

    [ci] bump the runner image to ubuntu-24.04

commit 9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b
Author: Dev Two <dev2@example.com>
Date:   Tue Apr 30 09:12:44 2024 +0000

    Fix .circleci/config.yml cache key

commit 1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c
Author: Dev One <dev1@example.com>
Date:   Mon Apr 29 17:40:02 2024 +0000

    [ci] skip the slow suite on draft pull requests
"""
PYTHON_REPL = """\
Python 3.11.2 (main, Mar 13 2023, 12:18:29) [GCC 12.2.0] on linux
Type "help", "copyright", "credits" or "license" for more information.
>>> [1, 2]
[1, 2]
>>> [x * 2 for x in range(3)]
[0, 2, 4]
>>> {}["missing"]
Traceback (most recent call last):
  File "<stdin>", line 1, in <module>
KeyError: 'missing'
"""


@pytest.mark.parametrize("text", [RUST_TRACING_LOG, DOCKER_COMPOSE_UP, RAILS_ERROR_PAGE, GIT_LOG, PYTHON_REPL],
                         ids=["rust tracing", "docker compose up", "rails error page", "git log", "python repl"])
@pytest.mark.parametrize("copies", [1, 8])
def test_words_of_other_tools_do_not_make_a_ci_log(text, copies):
    # "::error" in module paths and exception names, a container that "exited with code 1",
    # "[ci]" in commit subjects, ".circleci/" in a path, ">>> [" on a REPL line.
    text = text * copies
    assert (len(text) < 2048) == (copies == 1)
    for reading, read in readings(text).items():
        result = compress_and_restore(read)
        assert "CI|" not in result.compressed, (reading, result.compressed)
        restored = result.restored.replace("\r\n", "\n").split("\n")
        for line in read.replace("\r\n", "\n").split("\n"):
            if ERROR_WORDS.search(line) or "Traceback" in line:
                assert line.strip() in " ".join(restored), (reading, line)


@pytest.mark.parametrize("tail", ["section_end:1714557612:cleanup\r\x1b[0K", "\x1b[0K", "progress 50%\r\x1b[K"])
def test_a_log_that_ends_in_an_erased_line_keeps_its_failures(tail):
    # Without a final line feed, the carriage return of the last line ends a line; the escape
    # after it leaves a line of its own that holds nothing but the escape.
    log = read_fixture("ci_log/gitlab_ci.log") + tail
    for reading, text in readings(log).items():
        restored = compress_and_restore(text).restored.replace("\r\n", "\n").split("\n")
        assert "E       assert -5 == -6" in restored, (reading, restored)
        assert any(" status=failed " in line for line in restored if line.startswith("CI|SUMMARY|")), reading
    assert compress_and_restore("\n::group<section\r\x1bK").restored.startswith("\n::group<section")


PIECES = ["\r", "\n", "\r\n", "\x1b", "[", "K", "0", "\x1b[0K", "::group::", "::endgroup::", "::error::",
          "section_start:1714557602:step", "section_end:1714557605:step", "[Pipeline] ", "{ (Build)", "}",
          "2024-05-01T10:00:00.1234567Z ", "##[error]", "error: boom", "Finished: FAILURE", "<", ">>> [", "]", " "]


@settings(max_examples=300, deadline=None)
@given(pieces=st.lists(st.sampled_from(PIECES), min_size=1, max_size=40), copies=st.sampled_from([1, 60]))
def test_random_mixes_of_markers_line_ends_and_escapes_compress_and_restore(pieces, copies):
    text = "".join(pieces) * copies
    result = compress_and_restore(text)
    assert brevora.decompress(brevora.compress(text)) == result.restored


def jenkins_maven_run(classes):
    """A Jenkins pipeline whose Maven tests all pass, one test class named after exceptions."""
    lines = ["Started by user admin", "[Pipeline] Start of Pipeline", "[Pipeline] node", "[Pipeline] {",
             "[Pipeline] stage", "[Pipeline] { (Test)", "[Pipeline] sh", "+ mvn -B test"]
    for i in range(classes):
        lines += [f"Running com.acme.api.Resource{i}Test",
                  f"Tests run: 4, Failures: 0, Errors: 0, Skipped: 0, Time elapsed: {i // 10}.{i % 10} s"]
    lines += ["Running com.acme.api.ExceptionMapperTest",
              "Tests run: 4, Failures: 0, Errors: 0, Skipped: 0, Time elapsed: 0.25 s",
              "[Pipeline] }", "[Pipeline] // stage", "[Pipeline] }", "[Pipeline] End of Pipeline", "Finished: SUCCESS"]
    return "\n".join(lines) + "\n"


def github_run_failing_last(copies):
    """A time-stamped GitHub Actions log whose last step alone fails, with the runner's failure
    line."""
    lines = ["Current runner version: '2.316.1'", "::group::Set up job"]
    lines += [f"Download action repository 'actions/tool{i}@v4' (SHA:{i:040d})" for i in range(8)]
    lines += ["::endgroup::", "::group::Run ./sync.sh"]
    lines += [f"copying file {i} of the bundle to the release folder" for i in range(copies)]
    lines += ["::endgroup::", "::group::Run ./deploy.sh", "starting deploy of shop to production",
              "deploy: the gateway refused the release", "::endgroup::",
              "##[error]Process completed with exit code 1.", "Cleaning up orphan processes"]
    return "".join(f"2024-05-01T10:00:{i % 60:02}.{i:07}Z {line}\n" for i, line in enumerate(lines))


def gitlab_job_succeeded(copies):
    lines = ["Running with gitlab-runner 16.11.0 (91a27b2a)",
             "section_start:1714557602:step_script\r\x1b[0KExecuting \"step_script\" stage of the job script",
             "$ ./warm_cache.sh"]
    lines += [f"warming entry {i} of the product cache" for i in range(copies)]
    lines += ["WARN retrying after an exception in the cache client", "cache warmed",
              "section_end:1714557605:step_script\r\x1b[0K", "\x1b[32;1mJob succeeded\x1b[0;m"]
    return "\n".join(lines) + "\n"


def build_without_verdict(copies):
    lines = ["::group::Run ./prepare.sh"] + [f"fetching dependency {i} of the package" for i in range(copies)]
    lines += ["::endgroup::", "::group::Run ./package.sh"] + [f"adding file {i} to the archive" for i in range(10)]
    lines += ["package: error: the archive exceeds the size limit", "::endgroup::"]
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("log, status", [
    (jenkins_maven_run(3), "success"), (jenkins_maven_run(60), "success"),
    (github_run_failing_last(3), "failed"), (github_run_failing_last(2_500), "failed"),
    (gitlab_job_succeeded(3), "success"), (gitlab_job_succeeded(100), "success"),
    (build_without_verdict(20), "failed"), (build_without_verdict(100), "failed"),
], ids=["jenkins success", "jenkins success long", "github failing last step", "github failing last step 130 KB",
        "gitlab job succeeded", "gitlab job succeeded long", "no verdict, error line", "no verdict, error line long"])
def test_every_summary_gives_the_runs_own_verdict_unless_it_also_shows_a_failure(log, status):
    # Above 2048 bytes a step that passed collapses into a summary; below, a summary stands above
    # the lines that are no runner lines where both together are shorter than the log.
    for reading, text in readings(log).items():
        summaries = record_lines(compress_and_restore(text).restored.replace("\r\n", "\n"), "CI|SUMMARY|")
        assert summaries or len(log) < 2048, reading
        assert all(f" status={status} " in summary for summary in summaries), (reading, summaries)


_CPUS_CHILD = """
import os, sys
os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:int(sys.argv[1])]))
import brevora
sys.stdout.write(brevora.decompress(brevora.compress(sys.stdin.read())))
"""


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity")
def test_a_long_log_gives_the_same_records_on_any_number_of_cpus():
    # The run fails in a step far from the first: every chunk's summary reads the status of the
    # whole input, derived once however many workers ask for it. The steps that pass, the first and
    # the last, collapse into those summaries; the one that fails stays as written.
    lines = ["Current runner version: '2.316.1'", "::group::Run ./sync.sh"]
    lines += [f"checking package {i} of the release" for i in range(40)] + ["::endgroup::", ""]
    lines += [f"copying file {i} of the bundle to the release folder" for i in range(25_000)]
    lines += ["", "::group::Run ./deploy.sh"] + [f"uploading part {i} of the release" for i in range(40)]
    lines += ["Segmentation fault (core dumped)", "::endgroup::"]
    lines += ["::group::Post job cleanup"] + [f"removing cache entry {i}" for i in range(40)] + ["::endgroup::"]
    log = "\n".join(lines) + "\n"
    assert len(log) > 1 << 20
    cpus = [n for n in (1, 2, 4, 8) if n <= len(os.sched_getaffinity(0))]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    restored = {}
    for n in cpus:
        proc = subprocess.run([sys.executable, "-c", _CPUS_CHILD, str(n)], input=log, capture_output=True, text=True,
                              env=env, timeout=300)
        assert proc.returncode == 0, proc.stderr
        restored[n] = proc.stdout
    summaries = record_lines(restored[1], "CI|SUMMARY|")
    assert len(summaries) == 2 and all(" status=failed " in summary for summary in summaries), summaries
    assert all(text == restored[1] for text in restored.values()), [n for n in cpus if restored[n] != restored[1]]


def fixture_window(name, first, last):
    return "\n".join(read_fixture(f"ci_log/{name}").splitlines()[first:last])


# A step's opening and closing lines pasted k lines apart into real outputs are two runner lines,
# no CI run: the lines between them stay (an AddressSanitizer report, a find and a tar listing
# lost the k lines of the step's body above 2048 bytes).
@pytest.mark.parametrize("apart", [1, 3, 6, 12])
@pytest.mark.parametrize("opener, closer", [("##[group]Run npm test", "##[endgroup]"),
                                            ("[Pipeline] { (Test)", "[Pipeline] }")], ids=["github", "jenkins"])
@pytest.mark.parametrize("host", ["foreign/asan_report.txt", "routing/find_name.txt", "routing/tar_tv.txt"])
def test_a_steps_lines_pasted_apart_cost_the_host_nothing(host, opener, closer, apart):
    text = read_fixture(host)
    pasted = with_lines_apart(text, opener, closer, apart)
    assert len(pasted) > 2048
    assert lost_lines_in(text, pasted) == []
    assert "CI|" not in compress_and_restore(pasted).compressed


# Windows of a run's lines pasted into real outputs: a tracing log keeps the stamps of its own
# lines (the GitHub runner's stamps have another form, the Jenkins lines none), and a git log's
# stat line that opens the window's slice keeps its leading blank.
@pytest.mark.parametrize("host, window", [
    ("foreign/rust_tracing.log", fixture_window("github_actions_raw.log", 6, 13)),
    ("foreign/rust_tracing.log", "[Pipeline] }\n[Pipeline] // stage\n[Pipeline] }"),
    ("foreign/git_log_ci.txt", fixture_window("teamcity.log", 9, 13)),
    ("foreign/git_log_ci.txt", fixture_window("gitlab_pytest_short.log", 1, 7)),
], ids=["tracing log, github window", "tracing log, jenkins window", "git log, teamcity window",
        "git log, gitlab job"])
def test_a_window_of_a_runs_lines_costs_the_host_nothing(host, window):
    text = read_fixture(host)
    stat_line = " .github/workflows/lint.yml | 1 +\n"
    for cut in (text, head_below(text, 1800)):
        for pasted in (with_line(cut, window), cut.replace(stat_line, stat_line + window + "\n")):
            assert lost_lines_in(cut, pasted) == [], pasted


def openers(count, closed_after=None, keyed=True):
    """`count` steps of a run, each opened with a line of its own; with `closed_after`, each closed
    that many steps later (GitLab's sections by their names, GitHub's groups the latest first)."""
    def opener(i):
        return f"section_start:1714557602:step_{i}\r\x1b[0KStep {i}" if keyed else f"::group::Run step {i}"

    def closer(i):
        return f"section_end:1714557602:step_{i}\r\x1b[0K" if keyed else "::endgroup::"

    lines = []
    for i in range(count + (closed_after or 0)):
        if closed_after is not None and i >= closed_after:
            lines.append(closer(i - closed_after))
        if i < count:
            lines += [opener(i), f"building target {i}"]
    return "\n".join(lines) + "\n"


# 10^5 steps that never close, and 10^5 closed 10^3 steps after they open: linear, and the output
# of steps that never close all comes back.
@pytest.mark.parametrize("keyed", [True, False], ids=["gitlab sections", "github groups"])
@pytest.mark.parametrize("closed_after", [None, 1000], ids=["unclosed", "closed later"])
def test_many_steps_open_or_closed_late_cost_linear_time(closed_after, keyed):
    text = openers(100_000, closed_after, keyed)
    if closed_after is None:
        restored = set(compress_and_restore(text).restored.splitlines())
        assert [line for line in text.splitlines() if line.startswith("building") and line not in restored] == []
    assert_grows_linearly(openers(25_000, closed_after, keyed), text, brevora.compress)
