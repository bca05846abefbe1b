"""The database log plugin through compress and decompress: records per server, errors kept."""
import re

import brevora
from support import compress_and_restore, read_fixture
from test_decompress import record

PG_ERROR = re.compile(r"^\S+ \S+ UTC \[(\d+)\] (ERROR|FATAL):  (.*)$")


def test_postgres_errors_become_marked_records_and_readable_lines():
    log = read_fixture("db_log/postgresql.log")
    result = compress_and_restore(log)
    assert len(result.compressed) < len(log)
    compressed = result.compressed.splitlines()
    restored = result.restored.splitlines()
    errors = [PG_ERROR.match(line).groups() for line in log.splitlines() if PG_ERROR.match(line)]
    assert len(errors) == 3
    for pid, level, message in errors:
        assert f"!PG|pid={pid}|{level}|{message}" in compressed
        assert f"[!PG] pid={pid} {level}: {message}" in restored
    assert any(line.startswith("PG|pid=") and "|SLOW|" in line for line in compressed)
    assert not any(line.startswith("20") for line in compressed)  # time stamps are gone


def test_each_server_log_wins_and_keeps_its_attention_lines():
    cases = [
        ("db_log/redis.log", " # ", "!REDIS|"),
        ("db_log/mongodb.log", re.compile(r'"s":"[EW]"'), "!MONGO|"),
    ]
    for name, attention, tag in cases:
        log = read_fixture(name)
        result = compress_and_restore(log)
        assert len(result.compressed) < len(log), name
        expected = [line for line in log.splitlines()
                    if (attention.search(line) if isinstance(attention, re.Pattern) else attention in line)]
        marked = [line for line in result.compressed.splitlines() if line.startswith(tag)]
        assert expected and len(marked) == len(expected), name


def test_mysql8_lines_reach_the_database_log_plugin_whole():
    # Only CI logs lose their time stamps before dispatch: every line of the MySQL 8 error log
    # becomes a record, its warning and error lines marked.
    log = read_fixture("db_log/mysql8_error.log")
    result = compress_and_restore(log)
    records = result.compressed.splitlines()
    assert len(records) == len(log.splitlines())
    assert all(record.startswith(("MY|tid=", "!MY|tid=")) for record in records)
    assert [record.split("|")[2] for record in records if record.startswith("!")] == ["Warning", "ERROR"]
    assert "[!MY] tid=14 ERROR: [MY-010584] [Repl] Replica SQL for channel '': Error 'Duplicate entry" in result.restored


def test_mariadb_lines_are_no_mysql_records():
    result = compress_and_restore(read_fixture("db_log/mariadb_error.log"))
    assert "MY|" not in result.compressed


def test_decompress_rewrites_only_database_records_and_keeps_line_ends():
    assert brevora.decompress(record([{"Text": "a\r\nb"}])) == "a\r\nb"
    text = "PG|pid=1|LOG|x\r\nplain | text\r\n!MY|tid=2|ERROR|y"
    assert brevora.decompress(record([{"Text": text}])) == "[PG] pid=1 LOG: x\r\nplain | text\r\n[!MY] tid=2 ERROR: y"
