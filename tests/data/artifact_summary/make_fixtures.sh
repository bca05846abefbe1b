#!/usr/bin/env bash
# Makes the JUnit and SARIF fixtures: a pytest report (python3-pytest), pretty-printed with
# xmllint (libxml2-utils) and as written; a CTest report (cmake); a GoogleTest report
# (libgtest-dev, g++); a SARIF log of clang's static analyzer (clang); two SARIF reports of
# flawfinder (flawfinder). The ESLint-shaped SARIF log, eslint.sarif, is written by hand (ESLint
# is not packaged with a SARIF formatter).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# A fixed work folder keeps the paths in the reports the same from one run to the next.
work=/tmp/brevora-fixtures
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# pytest: a pass, a failure, an error in a fixture and a skip.
mkdir -p "$work/py"
cat > "$work/py/test_cart.py" <<'PY'
import pytest


@pytest.fixture
def db():
    raise ConnectionError("database unreachable at db:5432")


def test_total():
    assert sum([2, 3]) == 5


def test_discount():
    price = 100
    assert price * 0.9 == 91, "10% off should give 91"


def test_checkout(db):
    pass


@pytest.mark.skip(reason="payment sandbox is down")
def test_refund():
    pass
PY
(cd "$work/py" && /usr/bin/python3 -m pytest -q -p no:cacheprovider --junitxml=report.xml test_cart.py >/dev/null) || true
cp "$work/py/report.xml" "$here/pytest_junit_oneline.xml"
xmllint --format "$work/py/report.xml" > "$here/pytest_junit.xml"

# CTest: one test passes, one fails.
mkdir -p "$work/ct"
cat > "$work/ct/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(demo NONE)
enable_testing()
add_test(NAME unit_parser COMMAND sh -c "echo parsed 12 files")
add_test(NAME unit_network COMMAND sh -c "echo 'error: connection refused' >&2; exit 3")
CMAKE
/usr/bin/cmake -S "$work/ct" -B "$work/ct/build" >/dev/null
(cd "$work/ct/build" && /usr/bin/ctest --output-junit junit.xml >/dev/null) || true
cp "$work/ct/build/junit.xml" "$here/ctest_junit.xml"

# GoogleTest: one test passes, one fails.
cat > "$work/gt.cpp" <<'CPP'
#include <gtest/gtest.h>

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? lo : v; }

TEST(Clamp, KeepsValuesInside) { EXPECT_EQ(clamp(5, 0, 10), 5); }
TEST(Clamp, CutsValuesAbove) { EXPECT_EQ(clamp(15, 0, 10), 10); }
CPP
g++ -std=c++17 "$work/gt.cpp" -o "$work/gt" -lgtest -lgtest_main -pthread
(cd "$work" && ./gt --gtest_output=xml:gtest.xml >/dev/null) || true
cp "$work/gtest.xml" "$here/gtest_report.xml"

# clang's static analyzer: a null dereference and a dead store.
cat > "$work/buffer.c" <<'C'
#include <stdlib.h>

int first(int *values, int n) {
    int *p = NULL;
    int unused = n * 2;
    if (n > 0) p = values;
    return *p;
}
C
(cd "$work" && clang --analyze --analyzer-output sarif -o analyzer.sarif buffer.c 2>/dev/null) || true
cp "$work/analyzer.sarif" "$here/clang_analyzer.sarif"

# flawfinder's SARIF reports: of a file without findings (one slice holds it) and of a strcpy call
# (above 2048 bytes).
printf 'int add(int a, int b) { return a + b; }\n' > "$work/clean.c"
(cd "$work" && flawfinder --sarif clean.c) > "$here/flawfinder_clean.sarif"
printf '#include <string.h>\n\nvoid copy_name(char *dst, const char *src) {\n    strcpy(dst, src);\n}\n' \
    > "$work/names.c"
(cd "$work" && flawfinder --sarif names.c) > "$here/flawfinder_strcpy.sarif"

cat > "$here/eslint.sarif" <<'JSON'
{
  "version": "2.1.0",
  "$schema": "http://json.schemastore.org/sarif-2.1.0-rtm.5",
  "runs": [
    {
      "tool": {
        "driver": {
          "name": "ESLint",
          "informationUri": "https://eslint.org",
          "rules": [
            {"id": "no-unused-vars", "shortDescription": {"text": "Disallow unused variables"}},
            {"id": "eqeqeq", "shortDescription": {"text": "Require the use of === and !=="}}
          ]
        }
      },
      "invocations": [{"executionSuccessful": true, "toolExecutionNotifications": []}],
      "artifacts": [{"location": {"uri": "file:///home/dev/web/src/cart.ts"}}],
      "results": [
        {
          "level": "error",
          "message": {"text": "'total' is assigned a value but never used."},
          "locations": [{"physicalLocation": {"artifactLocation": {"uri": "file:///home/dev/web/src/cart.ts", "index": 0}, "region": {"startLine": 14, "startColumn": 9}}}],
          "ruleId": "no-unused-vars",
          "ruleIndex": 0
        },
        {
          "level": "warning",
          "message": {"text": "Expected '===' and instead saw '=='."},
          "locations": [{"physicalLocation": {"artifactLocation": {"uri": "file:///home/dev/web/src/cart.ts", "index": 0}, "region": {"startLine": 27, "startColumn": 15}}}],
          "ruleId": "eqeqeq",
          "ruleIndex": 1
        },
        {
          "level": "warning",
          "message": {"text": "Expected '===' and instead saw '=='."},
          "locations": [{"physicalLocation": {"artifactLocation": {"uri": "file:///home/dev/web/src/cart.ts", "index": 0}, "region": {"startLine": 31, "startColumn": 11}}}],
          "ruleId": "eqeqeq",
          "ruleIndex": 1
        }
      ]
    }
  ]
}
JSON
