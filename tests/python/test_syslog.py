"""The syslog plugin through compress and decompress: records with names in the dictionary."""
import brevora
from support import compress_and_restore, read_fixture
from test_decompress import record


def test_syslog_records_carry_macros_and_restore_the_lines():
    log = read_fixture("syslog/syslog.log")
    result = compress_and_restore(log)
    lines = result.compressed.splitlines()
    assert lines and all(line.startswith("$SYS|") for line in lines)
    macros = result.record["dictionary"]["macros"]
    assert "buildserver-eu1" in macros.values()
    host = next(ref for ref, value in macros.items() if value == "buildserver-eu1")
    assert all(line.split("|")[2] == host for line in lines)
    assert len(result.compressed) < len(log)
    assert result.restored == log


def test_decompress_restores_complete_records_only():
    text = "$SYS|Mar  1 10:00:00|$M1|sshd|42|a | b\r\n$SYS|short|record\r\nother"
    restored = brevora.decompress(record([{"Text": text}], macros={"$M1": "web-frontend-01"}))
    assert restored == "Mar  1 10:00:00 web-frontend-01 sshd[42]: a | b\r\n$SYS|short|record\r\nother"
