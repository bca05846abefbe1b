#!/usr/bin/env bash
# Makes the YAML fixtures: a deployment from kubectl (kubernetes-client), a job's settings with a
# long command and a deep settings tree from PyYAML (python3-yaml), yamllint's default
# configuration and a hand-written GitHub Actions workflow checked with yamllint (yamllint).
# KUBECTL may name the kubectl of the Debian package when another kubectl comes first on PATH.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME="$work" "${KUBECTL:-kubectl}" create deployment web --image=nginx:1.25 --replicas=3 --port=80 \
  --dry-run=client -o yaml > "$here/kubectl_deployment.yaml"
# A job's settings whose command holds 63 words, as PyYAML (python3-yaml) writes them: a sequence
# longer than the YAML plugin keeps.
/usr/bin/python3 -c '
import yaml
job = {"name": "warm-cache", "image": "busybox:1.36", "restartPolicy": "Never",
       "command": ["sh", "-c", "x"] + [f"shard-{i}" for i in range(1, 61)]}
print(yaml.safe_dump(job, sort_keys=False), end="")' > "$here/pyyaml_job_long_command.yaml"
# A settings tree 25 levels deep, as PyYAML (python3-yaml) writes it.
/usr/bin/python3 -c '
import yaml
tree = "leaf"
for level in range(24, 0, -1):
    tree = {f"level{level}": tree}
print(yaml.safe_dump({"settings": tree}), end="")' > "$here/pyyaml_deep_settings.yaml"
cp /usr/lib/python3/dist-packages/yamllint/conf/default.yaml "$here/yamllint_default.yaml"

cat > "$here/github_workflow.yml" <<'YAML'
---
name: CI

on:
  push:
    branches: [main]
  pull_request:

jobs:
  build:
    runs-on: ubuntu-22.04
    strategy:
      matrix:
        python-version: ["3.10", "3.11", "3.12"]
    steps:
      - uses: actions/checkout@v4
      - name: Set up Python ${{ matrix.python-version }}
        uses: actions/setup-python@v5
        with:
          python-version: ${{ matrix.python-version }}
          cache: pip
      - name: Install dependencies
        run: |
          python -m pip install --upgrade pip
          pip install -e ".[test]"
      - name: Run the tests
        run: pytest -q --junitxml=reports/junit.xml
        env:
          LOG_LEVEL: debug
      - name: Upload the report
        if: always()
        uses: actions/upload-artifact@v4
        with:
          name: junit-${{ matrix.python-version }}
          path: reports/junit.xml
YAML
yamllint -d '{extends: default, rules: {truthy: {check-keys: false}}}' "$here/github_workflow.yml"
