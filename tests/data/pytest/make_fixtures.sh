#!/usr/bin/env bash
# Makes the pytest fixtures, offline, in two sets:
#   ledger: with Debian 12's pytest 7.2 (python3-pytest), pytest-xdist 3.1 (python3-pytest-xdist)
#     and pytest-cov 4.0 (python3-pytest-cov). A small package and its tests are written under
#     /tmp/ledgerpy: one passing, two failing, one skipped, one expected failure and one fixture
#     error.
#   geo: with the pytest that "python3" on the PATH imports (9.0 when the files were made). A
#     package and 100 tests under /tmp/geopy, four of them parametrised with texts, three of
#     which hold blanks, so that their node ids do too; one fails.
# The work folders are fixed places, so that the paths in the fixtures stay the same when they are
# made again. Each transcript starts with the command after "$ ", then standard output and error
# as printed, in a terminal of 72 columns.
# Run it from anywhere: bash tests/data/pytest/make_fixtures.sh [ledger] [geo] (both by default)
set -u
out="$(cd "$(dirname "$0")" && pwd)"
export LC_ALL=C.UTF-8 COLUMNS=72 PYTHONDONTWRITEBYTECODE=1

transcript() {
    local file="$1"
    shift
    {
        echo "\$ $*"
        "$@" 2>&1
    } > "$out/$file"
}

# A fresh project in the folder $1 with the subfolders $2..., entered, whose tests pytest finds
# under tests/.
start_project() {
    local work="$1"
    shift
    rm -rf "$work"
    for folder in "$@"; do mkdir -p "$work/$folder"; done
    cd "$work" || exit 1
    printf '[tool:pytest]\ntestpaths = tests\n' > setup.cfg
}

make_ledger() {
start_project /tmp/ledgerpy ledger tests/unit
pytest() { /usr/bin/python3 -m pytest -p no:cacheprovider "$@"; }

cat > ledger/__init__.py <<'SRC'
def balance(entries):
    return sum(entries)


def average(entries):
    return balance(entries) / len(entries)


def parse(line):
    amount, _, memo = line.partition(" ")
    if not memo:
        raise ValueError(line)
    return int(amount), memo
SRC
cat > tests/unit/test_ops.py <<'SRC'
import pytest

from ledger import average, balance, parse


def test_balance():
    assert balance([1, 2, 3]) == 6


def test_average_empty():
    assert average([]) == 0


def test_parse():
    assert parse("12 coffee")[1] == "tea"


@pytest.mark.skip(reason="needs the bank export")
def test_import():
    pass


@pytest.mark.xfail(reason="cents are not parsed yet")
def test_parse_cents():
    assert parse("1.50 bus") == (1.5, "bus")


@pytest.fixture
def journal():
    raise FileNotFoundError("journal.txt")


def test_journal(journal):
    assert journal
SRC
transcript pytest_verbose.log pytest -v --tb=short
transcript pytest_quiet.log pytest -q --tb=line
transcript pytest_default.log pytest --tb=no
transcript pytest_xdist.log pytest -n 2 -v --tb=line
transcript pytest_cov.log pytest -q --tb=no --cov=ledger --cov-report=term-missing --cov-fail-under=95
transcript pytest_junitxml.log pytest -q --tb=no --junitxml=/tmp/ledgerpy/report.xml
}

make_geo() {
start_project /tmp/geopy geo tests
pytest() { python3 -m pytest -p no:cacheprovider "$@"; }

cat > geo/__init__.py <<'SRC'
def parse_point(text):
    x, y = text.split(",")
    return round(float(x)), round(float(y))


def distance(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5
SRC
cat > tests/test_geo.py <<'SRC'
import pytest

from geo import distance, parse_point


@pytest.mark.parametrize(
    "text, expected",
    [("1,2", (1, 2)), (" 3.5 , 4 ", (3.5, 4)), ("-1 ,  2", (-1, 2)), (" 7, 8", (7, 8))],
)
def test_parse_point(text, expected):
    assert parse_point(text) == expected


@pytest.mark.parametrize("n", range(96))
def test_distance_to_self(n):
    assert distance((n, -n), (n, -n)) == 0
SRC
transcript pytest_blank_ids_verbose.log pytest -v
transcript pytest_blank_ids_quiet.log pytest -q
transcript pytest_color_quiet.log pytest -q --color=yes
}

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(ledger geo)
for set in "${sets[@]}"; do "make_$set"; done
