#!/usr/bin/env bash
# Makes the python_traceback fixtures with Debian 12's Python 3.11 (package python3.11). The
# scripts are written under /tmp/py-shop (a fixed place, so that the paths in the fixtures stay the
# same when they are made again); each fixture is what the script printed on its standard error.
# Run it from anywhere: bash tests/data/python_traceback/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/py-shop
export LC_ALL=C
export PATH=/usr/bin:/bin
export PYTHONDONTWRITEBYTECODE=1
rm -rf "$work"
mkdir -p "$work/shop"
cd "$work"

cat > shop/prices.py <<'SRC'
def parse_price(text):
    return int(text)


def load(rows):
    return [parse_price(row["price"]) for row in rows]
SRC
cat > value_error.py <<'SRC'
from shop.prices import load

load([{"price": "12"}, {"price": "twelve"}])
SRC
cat > chained_context.py <<'SRC'
stock = {"lamp": 3}


def reserve(item):
    try:
        return stock[item]
    except KeyError:
        raise RuntimeError(f"unknown item {item!r}")


reserve("chair")
SRC
cat > chained_cause.py <<'SRC'
import json


def read_config(text):
    try:
        return json.loads(text)
    except json.JSONDecodeError as error:
        raise ValueError("config is not valid JSON") from error


read_config("{port: 80}")
SRC
cat > recursion.py <<'SRC'
# Two functions call each other, so that no frame repeats the one before it and every frame is
# printed.
def even(n, d):
    if d == 0:
        return n[0]
    return odd(n, d - 1)


def odd(n, d):
    return even(n, d - 1)


even([], 16)
SRC
cat > repeated.py <<'SRC'
import traceback

orders = [{"qty": "2"}, {"qty": "x"}, {}, {"qty": "y"}]
for order in orders:
    try:
        print(int(order["qty"]) * 10)
    except Exception:
        traceback.print_exc()
SRC
cat > interrupt.py <<'SRC'
import signal


def wait_for_orders():
    signal.raise_signal(signal.SIGINT)


wait_for_orders()
SRC

for script in value_error chained_context chained_cause recursion repeated interrupt; do
    python3.11 "$script.py" > /dev/null 2> "$out/$script.log"
done
