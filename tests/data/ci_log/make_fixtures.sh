#!/bin/sh
# Writes the CI log fixtures of this folder: the real output of a failing `cargo test`, `pytest`
# and `go test` run, each wrapped in the console format of a CI runner (GitHub Actions raw log,
# GitLab CI, Jenkins pipeline, Azure Pipelines, TeamCity, Travis CI). No runner is packaged for
# Debian, so the runner lines are written here by hand in their formats; the tool output between
# them is what the tools print. Needs the Debian packages cargo, python3-pytest and golang-go.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/cifixture.XXXXXX)
trap 'rm -rf "$work"' EXIT
export PATH=/usr/bin:/bin HOME="$work" RUST_BACKTRACE=0 CARGO_TERM_COLOR=never GOCACHE="$work/gocache" GOPATH="$work/gopath"

# A small crate, a Python module and a Go package, each with one passing and one failing test.
mkdir -p "$work/calc/src" "$work/py" "$work/py_passing" "$work/gocalc"
cat > "$work/calc/Cargo.toml" <<'EOF'
[package]
name = "calc"
version = "0.1.0"
edition = "2021"
EOF
cat > "$work/calc/src/lib.rs" <<'EOF'
pub fn add(a: i32, b: i32) -> i32 { a + b }

#[cfg(test)]
mod tests {
    use super::*;
    #[test]
    fn adds_small_numbers() { assert_eq!(add(2, 2), 4); }
    #[test]
    fn adds_negative_numbers() { assert_eq!(add(-2, -3), -6); }
}
EOF
cat > "$work/py/test_calc.py" <<'EOF'
def add(a, b):
    return a + b


def test_add_small():
    assert add(2, 2) == 4


def test_add_negative():
    assert add(-2, -3) == -6
EOF
cat > "$work/py_passing/test_calc.py" <<'EOF'
def add(a, b):
    return a + b


def test_add_small():
    assert add(2, 2) == 4


def test_add_zero():
    assert add(0, 7) == 7


def test_add_negative():
    assert add(-2, -3) == -5


def test_add_mixed():
    assert add(-2, 3) == 1
EOF
cat > "$work/gocalc/go.mod" <<'EOF'
module example.com/calc

go 1.19
EOF
cat > "$work/gocalc/calc.go" <<'EOF'
package calc

// Add is off by one for negative numbers.
func Add(a, b int) int {
	if a < 0 {
		return a + b + 1
	}
	return a + b
}
EOF
cat > "$work/gocalc/calc_test.go" <<'EOF'
package calc

import "testing"

func TestAddSmall(t *testing.T) {
	if got := Add(2, 2); got != 4 {
		t.Errorf("Add(2, 2) = %d, want 4", got)
	}
}

func TestAddNegative(t *testing.T) {
	if got := Add(-2, -3); got != -6 {
		t.Errorf("Add(-2, -3) = %d, want -6", got)
	}
}
EOF

cargo_out=$(cd "$work/calc" && cargo test -q 2>&1 | grep -v '^$' || true)
pytest_out=$(cd "$work/py" && python3 -m pytest -q -p no:cacheprovider 2>&1 || true)
go_out=$(cd "$work/gocalc" && go test -v ./... 2>&1 || true)
go_quiet_out=$(cd "$work/gocalc" && go test ./... 2>&1 || true)
pytest_passing_out=$(cd "$work/py_passing" && python3 -m pytest -q -p no:cacheprovider 2>&1 || true)

# GitHub Actions raw log: every line behind a seven-digit "Z" time stamp.
stamp() { awk '{ printf "2024-05-01T10:00:%02d.%07dZ %s\n", 1 + int(NR / 8), NR * 1234, $0 }'; }
{
  echo "Current runner version: '2.316.1'"
  echo "Operating System"
  echo "  Ubuntu"
  echo "  22.04.4"
  echo "  LTS"
  echo "Runner Image"
  echo "  Image: ubuntu-22.04"
  echo "  Version: 20240422.1.0"
  echo "##[group]GITHUB_TOKEN Permissions"
  echo "Contents: read"
  echo "Metadata: read"
  echo "##[endgroup]"
  echo "##[group]Run actions/checkout@v4"
  echo "with:"
  echo "  repository: example/calc"
  echo "##[endgroup]"
  echo "##[group]Run cargo test || { echo \"::error file=src/lib.rs,line=9::adds_negative_numbers failed\"; exit 101; }"
  echo "shell: /usr/bin/bash -e {0}"
  echo "##[endgroup]"
  printf '%s\n' "$cargo_out"
  echo "##[error]adds_negative_numbers failed"
  echo "##[error]Process completed with exit code 101."
} | stamp > "$here/github_actions_raw.log"

# GitLab CI job log with collapsible sections.
{
  echo "Running with gitlab-runner 16.11.0 (91a27b2a)"
  echo "  on docker-runner-3 x9Kq2bZ, system ID: s_4a1c0e7f"
  printf 'section_start:1714557600:prepare_executor\r\033[0KPreparing the "docker" executor\n'
  echo "Using Docker executor with image python:3.11 ..."
  printf 'section_end:1714557601:prepare_executor\r\033[0K\n'
  printf 'section_start:1714557602:step_script\r\033[0KExecuting "step_script" stage of the job script\n'
  echo "\$ python3 -m pytest -q"
  printf '%s\n' "$pytest_out"
  printf 'section_end:1714557605:step_script\r\033[0K\n'
  echo "ERROR: Job failed: exit code 1"
} > "$here/gitlab_ci.log"

# Jenkins declarative pipeline console.
{
  echo "Started by user admin"
  echo "[Pipeline] Start of Pipeline"
  echo "[Pipeline] node"
  echo "Running on agent-2 in /var/lib/jenkins/workspace/calc"
  echo "[Pipeline] {"
  echo "[Pipeline] stage"
  echo "[Pipeline] { (Test)"
  echo "[Pipeline] sh"
  echo "+ go test -v ./..."
  printf '%s\n' "$go_out"
  echo "[Pipeline] }"
  echo "[Pipeline] // stage"
  echo "[Pipeline] }"
  echo "[Pipeline] End of Pipeline"
  echo "ERROR: script returned exit code 1"
  echo "Finished: FAILURE"
} > "$here/jenkins_pipeline.log"

# Azure Pipelines job log.
{
  echo "##[section]Starting: Test"
  echo "=============================================================================="
  echo "Task         : Command line"
  echo "=============================================================================="
  echo "##[command]cargo test -q"
  printf '%s\n' "$cargo_out"
  echo "##[error]Bash exited with code '101'."
  echo "##[section]Finishing: Test"
} > "$here/azure_pipelines.log"

# TeamCity build log with service messages.
{
  echo "[10:00:01] : Step 1/1: Go tests (Command Line)"
  echo "##teamcity[blockOpened name='go test' flowId='1']"
  printf '%s\n' "$go_out"
  echo "##teamcity[buildProblem description='Process exited with code 1' identity='go-test']"
  echo "##teamcity[blockClosed name='go test' flowId='1']"
  echo "##teamcity[buildStatus status='FAILURE' text='Tests failed']"
} > "$here/teamcity.log"

# Travis CI job log with folds and timers.
{
  echo "travis_fold:start:worker_info"
  echo "Worker information"
  echo "travis_fold:end:worker_info"
  echo "travis_time:start:0b5d2e1c"
  echo "\$ python3 -m pytest -q"
  printf '%s\n' "$pytest_out"
  echo "travis_time:end:0b5d2e1c:start=1714557600,finish=1714557603,duration=3"
  echo "The command \"python3 -m pytest -q\" exited with 1."
  echo "Done. Your build exited with 1."
} > "$here/travis.log"

# Short runs, each below 2048 bytes: a Jenkins stage of a quiet go test run, and a GitLab job whose
# pytest run passes. (The short GitHub Actions run of Jest, github_actions_jest_short.log, is
# written by hand: Jest is not packaged.)
{
  echo "[Pipeline] stage"
  echo "[Pipeline] { (Test)"
  echo "[Pipeline] sh"
  echo "+ go test ./..."
  printf '%s\n' "$go_quiet_out"
  echo "[Pipeline] }"
  echo "[Pipeline] // stage"
  echo "Finished: FAILURE"
} > "$here/jenkins_go_test_short.log"

{
  echo "Running with gitlab-runner 16.11.0 (91a27b2a)"
  printf 'section_start:1714557602:step_script\r\033[0KExecuting "step_script" stage of the job script\n'
  echo "\$ python3 -m pytest -q"
  printf '%s\n' "$pytest_passing_out"
  printf 'section_end:1714557605:step_script\r\033[0K\n'
  echo "Job succeeded"
} > "$here/gitlab_pytest_short.log"

# A GitLab job that passes, whose lines hold words of failure that are no error lines: pip's
# retry warning, a go test named TestFailureCount, pytest's "xfailed". The pip warning needs an
# index that refuses connections, so it is written here as pip writes it; the go and pytest
# output is that of the tally package below.
mkdir -p "$work/tally" "$work/py_xfail"
cat > "$work/tally/go.mod" <<'EOF'
module example.com/tally

go 1.19
EOF
cat > "$work/tally/tally_test.go" <<'EOF'
package tally

import "testing"

func TestFailureCount(t *testing.T) {}

func TestTally(t *testing.T) {}
EOF
cat > "$work/py_xfail/test_tally.py" <<'EOF'
import pytest


def test_a():
    assert 1


def test_b():
    assert 1


def test_c():
    assert 1


@pytest.mark.xfail(reason="rounding is not fixed yet")
def test_rounding():
    assert round(2.675, 2) == 2.68
EOF
tally_out=$(cd "$work/tally" && go test -v ./... 2>&1 || true)
xfail_out=$(cd "$work/py_xfail" && python3 -m pytest -q -p no:cacheprovider 2>&1 || true)
{
  echo "Running with gitlab-runner 16.11.0 (91a27b2a)"
  printf 'section_start:1714557602:step_script\r\033[0KExecuting "step_script" stage of the job script\n'
  echo "\$ pip install -r requirements.txt"
  echo "WARNING: Retrying (Retry(total=4, connect=None, read=None, redirect=None, status=None)) after connection broken by 'NewConnectionError('<pip._vendor.urllib3.connection.HTTPSConnection object at 0x7f1c2b3d4e50>: Failed to establish a new connection: [Errno 111] Connection refused')': /simple/requests/"
  echo "Successfully installed requests-2.31.0"
  echo "\$ go test -v ./..."
  printf '%s\n' "$tally_out"
  echo "\$ python3 -m pytest -q"
  printf '%s\n' "$xfail_out"
  printf 'section_end:1714557605:step_script\r\033[0K\n'
  echo "Job succeeded"
} > "$here/gitlab_passing_run.log"
