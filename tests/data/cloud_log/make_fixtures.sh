#!/bin/sh
# Writes the two cloud log fixtures that hold real Python output: azure_export.csv, a Log
# Analytics style CSV export whose quoted Message cell holds a real multi-line traceback, and
# app_stdout.log, the stdout of a service that writes JSON log lines and prints a traceback
# between two of them. The other fixtures of this folder are hand-written (see README.md).
# Needs python3 (Debian's python3).
set -eu
export PATH=/usr/bin:/bin
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/cloudfixture.XXXXXX)
trap 'rm -rf "$work"' EXIT

cat > "$work/orders.py" <<'PY'
import csv
import json
import sys
import traceback


def total(order):
    return sum(line["price"] * line["qty"] for line in order["lines"])


def log(stream, timestamp, level, message):
    entry = {"timestamp": timestamp, "level": level, "logger": "orders", "message": message}
    stream.write(json.dumps(entry) + "\n")


if sys.argv[1] == "stdout":
    log(sys.stdout, "2024-05-01T10:00:01.120Z", "INFO", "order 4242 received")
    try:
        total({"lines": [{"price": 5, "qty": None}]})
    except TypeError:
        traceback.print_exc(file=sys.stdout)
    log(sys.stdout, "2024-05-01T10:00:01.180Z", "ERROR", "order 4242 failed | status=rejected")
    log(sys.stdout, "2024-05-01T10:00:02.004Z", "INFO", "order 4243 received")
else:
    try:
        total({"lines": [{"price": 5, "qty": None}]})
    except TypeError:
        trace = traceback.format_exc().rstrip("\n")
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["TimeGenerated", "SeverityLevel", "Category", "Message"])
    out.writerow(["2024-05-01T10:00:01.120Z", "Information", "orders", "order 4242 received"])
    out.writerow(["2024-05-01T10:00:01.180Z", "Error", "orders", trace])
    out.writerow(["2024-05-01T10:00:02.004Z", "Information", "orders", "order 4243 received"])
PY

cd "$work"
python3 orders.py stdout | sed "s#$work/##" > "$here/app_stdout.log"
python3 orders.py csv | sed "s#$work/##" > "$here/azure_export.csv"
