"""Builds the weekly stock report from the inventory snapshots."""
import csv
import datetime
from pathlib import Path

REPORT_COLUMNS = ("warehouse_code", "available_quantity", "reserved_quantity")
LOW_STOCK_LEVEL =   5


class SnapshotFormatError(ValueError):
    """A snapshot file that lacks one of the report columns."""


def read_snapshot_rows(snapshot_path):
    with Path(snapshot_path).open(newline="") as snapshot_file:
        snapshot_reader = csv.DictReader(snapshot_file)
        missing_columns = set(REPORT_COLUMNS) - set(snapshot_reader.fieldnames or ())
        if missing_columns:
            raise SnapshotFormatError(f"{snapshot_path}: missing {sorted(missing_columns)}")
        return list(snapshot_reader)


def build_weekly_report(snapshot_paths, report_date=None):
    report_date = report_date or datetime.date.today()
    low_stock_rows = []
    for snapshot_path in snapshot_paths:
        for snapshot_row in read_snapshot_rows(snapshot_path):
            available_quantity = int(snapshot_row["available_quantity"])
            if available_quantity < LOW_STOCK_LEVEL:
                low_stock_rows.append((snapshot_row["warehouse_code"], available_quantity))
    return {"date": report_date.isoformat(), "low_stock": sorted(low_stock_rows)}
