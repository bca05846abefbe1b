#!/usr/bin/env bash
# Makes the pytest fixtures, offline, in five sets:
#   ledger: with Debian 12's pytest 7.2 (python3-pytest), pytest-xdist 3.1 (python3-pytest-xdist),
#     pytest-cov 4.0 (python3-pytest-cov) and pytest-rerunfailures 10.2
#     (python3-pytest-rerunfailures). A small package and its tests are written under
#     /tmp/ledgerpy: one passing, two failing, one skipped, one expected failure and one fixture
#     error.
#   geo: with the pytest that "python3" on the PATH imports (9.0 when the files were made). A
#     package and 100 tests under /tmp/geopy, four of them parametrised with texts, three of
#     which hold blanks, so that their node ids do too; one fails.
#   tiles: with the same pytest, under /tmp/tilespy: three failures whose assertions compare
#     strings (pytest's diffs), a run with a deselected test and two warnings, runs that
#     collection errors interrupt, and a run that a time limit kills, then run again.
#   markup: with the same pytest, under /tmp/markuppy: tests of an HTML escaper, parametrised with
#     markup, listed by --co, and run with -rA (every outcome reported) and long tracebacks: a
#     failure 14 frames deep, a skipped test, an expected failure and a passing test that prints.
#   shelf: with the same pytest, under /tmp/shelfpy: long tracebacks whose frames show their
#     arguments ("x = 5, depth = 3") and, with -l, their locals, a passing test that prints
#     "name = value" lines, and tests of a title escaper whose failures compare markup strings.
# The work folders are fixed places, so that the paths in the fixtures stay the same when they are
# made again. Each transcript starts with the command after "$ ", then standard output and error
# as printed, in a terminal of 72 columns.
# Run it from anywhere (all sets by default):
#   bash tests/data/pytest/make_fixtures.sh [ledger] [geo] [tiles] [markup] [shelf]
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
transcript pytest_reruns.log pytest -q --tb=no --reruns 1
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

make_tiles() {
start_project /tmp/tilespy tiles tests/io
# Without the benchmark plugin's long line of defaults and hypothesis' line.
pytest() { python3 -m pytest -p no:cacheprovider -p no:benchmark -p no:hypothesispytest "$@"; }

cat > tiles/__init__.py <<'SRC'
def host_name(env, n):
    return f"tilesrv-{env[:6]}-{n:02d}"


def banner(zoom):
    return f"line one\nline two\nzoom {zoom}"


def bbox_label(west, south, east, north):
    return f"{west:.1f},{south:.1f} {east:.1f},{north:.1f}"
SRC
cat > tests/test_tiles.py <<'SRC'
from tiles import banner, bbox_label, host_name


def test_host_name():
    assert host_name("staging", 1) == "tilesrv-staging-01"


def test_banner():
    assert banner(3) == "line one\nline 2\nzoom 3"


def test_bbox_label():
    assert bbox_label(5.9, 45.8, 10.5, 47.8) == "5.9,45.8 10.5,47.8"


def test_bbox_label_rounds():
    assert bbox_label(5.95, 45.8, 10.5, 47.8) == "5.9,45.8 10.5,47.8"
SRC
cat > tests/test_render.py <<'SRC'
import warnings

from tiles import bbox_label


def render(zoom):
    if zoom > 18:
        warnings.warn(f"zoom {zoom} is past the last level", UserWarning)
    return zoom * 256


def test_render_small():
    assert render(2) == 512


def test_render_deep():
    assert render(19) == 4864


def test_render_deeper():
    assert render(20) == 5000


def test_render_from_server():
    assert bbox_label(0, 0, 1, 1)
SRC
cat > tests/io/test_geojson.py <<'SRC'
from tiles import geojson_feature


def test_feature():
    assert geojson_feature
SRC
cat > tests/io/test_mbtiles.py <<'SRC'
import sqlite4


def test_open():
    assert sqlite4
SRC
cat > tests/io/test_shp.py <<'SRC'
from tiles.shp import read_layer


def test_read():
    assert read_layer
SRC
cat > tests/io/test_osm.py <<'SRC'
def test_parse():
    assert True


def test_ways():
    assert True
SRC
transcript pytest_string_diffs.log pytest tests/test_tiles.py
transcript pytest_deselected_warnings.log pytest -q --deselect tests/test_render.py::test_render_from_server tests/test_render.py
transcript pytest_collection_errors.log pytest --tb=line tests/io
transcript pytest_collection_errors_quiet.log pytest -q --tb=line tests/io/test_mbtiles.py tests/io/test_shp.py tests/io/test_osm.py

# A run that a time limit kills while a test hangs (unbuffered, so that its marks are printed),
# then the run again without the failing and the hanging test: the first run has no closing line.
cat > tests/test_zoom.py <<'SRC'
import time

import pytest


@pytest.mark.parametrize("zoom", range(100))
def test_tile_size(zoom):
    if zoom == 90:
        time.sleep(60)
    assert zoom != 7
SRC
{
    echo "\$ timeout -s KILL 10 pytest tests/test_zoom.py"
    timeout -s KILL 10 python3 -u -m pytest -p no:cacheprovider -p no:benchmark -p no:hypothesispytest \
        tests/test_zoom.py 2>&1
    echo "exit status $?"
    echo "\$ pytest tests/test_zoom.py --deselect 'tests/test_zoom.py::test_tile_size[7]' --deselect 'tests/test_zoom.py::test_tile_size[90]'"
    pytest tests/test_zoom.py --deselect 'tests/test_zoom.py::test_tile_size[7]' \
        --deselect 'tests/test_zoom.py::test_tile_size[90]' 2>&1
} > "$out/pytest_killed_then_rerun.log"
}

make_markup() {
start_project /tmp/markuppy markup tests
pytest() { python3 -m pytest -p no:cacheprovider -p no:benchmark -p no:hypothesispytest "$@"; }

cat > markup/__init__.py <<'SRC'
import html


def escape(text):
    return html.escape(text, quote=False)


def render_list(items):
    return "<ul>" + "".join(f"<li>{escape(item)}</li>" for item in items) + "</ul>"
SRC
cat > tests/test_markup.py <<'SRC'
import pytest

from markup import escape, render_list


@pytest.mark.parametrize("text", ["<b>bold</b>", "<i>x</i> & y", "plain"])
def test_escape(text):
    assert "<" not in escape(text)


def test_render_list():
    print("rendered 3 items")
    assert render_list(["a", "b", "c"]).count("<li>") == 3


@pytest.mark.skip(reason="needs a browser")
def test_in_browser():
    pass


@pytest.mark.xfail(reason="quotes are kept as they are")
def test_quote():
    assert escape('"') == "&quot;"


calls = []


def nest():
    calls.append(len(calls))
    if len(calls) == 14:
        assert escape("fish & chips") == "fish and chips"
    nest()


def test_deep_escape():
    nest()
SRC
transcript pytest_collect_only.log pytest --co tests
transcript pytest_report_all.log pytest -rA --tb=long tests
}

make_shelf() {
start_project /tmp/shelfpy shelf tests
pytest() { python3 -m pytest -p no:cacheprovider -p no:benchmark -p no:hypothesispytest "$@"; }

cat > shelf/__init__.py <<'SRC'
import html


def title(text):
    return f"<h1>{html.escape(text)}</h1>"


class Shelf:
    def __init__(self, width):
        self.width = width

    def __repr__(self):
        return f"Shelf(width={self.width})"

    def fit(self, books, depth=0):
        if depth == len(books):
            return 0
        return books[depth] + self.fit(books, depth + 1)
SRC
cat > tests/test_frames.py <<'SRC'
from shelf import Shelf


def descend(x, depth):
    if depth == 0:
        assert x == 6
    descend(x, depth - 1)


def test_descend():
    descend(5, 3)


def test_fit():
    assert Shelf(10).fit([1, 2, "3"]) == 6


def test_settings():
    shelf = Shelf(10)
    print(f"width = {shelf.width}")
    print("depth = 3")
    print("name = oak")
    assert shelf.width == 10
SRC
cat > tests/test_titles.py <<'SRC'
import pytest

from shelf import title

TEXTS = ["plain", "fish & chips", "<b>bold</b>"]


@pytest.mark.parametrize("text", TEXTS)
def test_title(text):
    assert title(text) == f"<h1>{text}</h1>"


@pytest.mark.parametrize("n", range(40))
def test_title_length(n):
    assert len(title("x" * n)) == n + 9
SRC
transcript pytest_long_tb_args.log pytest --tb=long tests/test_frames.py::test_descend tests/test_frames.py::test_settings
transcript pytest_long_tb_locals.log pytest -l -rA --tb=long tests/test_frames.py
transcript pytest_markup_compare.log pytest tests/test_titles.py::test_title
transcript pytest_markup_compare_verbose.log pytest -v tests/test_titles.py
}

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(ledger geo tiles markup shelf)
for set in "${sets[@]}"; do "make_$set"; done
