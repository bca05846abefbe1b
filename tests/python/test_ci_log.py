"""The CI log plugin through compress and decompress: runner envelopes come off, runs become records."""
import re

import pytest
from support import compress_and_restore, read_fixture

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
def test_time_stamps_come_off_every_line_of_a_long_log(final_line_feed):
    lines = [f"step {i}: copying file number {i} of the bundle" for i in range(200)]
    stamped = [f"2024-05-01T10:{i // 60 % 60:02}:{i % 60:02}.{i:07}Z {line}" for i, line in enumerate(lines)]
    end = "\n" if final_line_feed else ""
    text = "\n".join(stamped) + end
    assert len(text) > 2048
    assert compress_and_restore(text).restored == "\n".join(lines) + end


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
    (summary,) = record_lines(result.restored, "CI|SUMMARY|")
    assert summary.startswith("CI|SUMMARY|provider=github_actions status=failed steps=3 errors=2 "), summary
    # A run keeps one error record, its first error line; the fatal line after it is counted.
    assert record_lines(result.restored, "!CI|ERROR|") == [
        "!CI|ERROR|s=Run ./deploy.sh msg=thread 'main' panicked at src/main.rs:14:55:"]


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
    assert records and not any("\r" in line or "\x1b" in line for line in records), records
    assert 'CI|STEP|n=Executing "step_script" stage of the job script st=failed' in " ".join(records)
