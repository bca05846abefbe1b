"""The syslog plugin through compress and decompress: records with names in the dictionary."""
import re

import pytest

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


ANSI = re.compile(r"\x1b\[[0-9;]*m")
SSHD = [
    "Dec 10 07:34:06 web01 sshd[811]: Accepted publickey for deploy from 10.0.0.5 port 51022 ssh2",
    "Dec 10 07:34:07 web01 sshd[811]: pam_unix(sshd:session): session opened for user deploy",
    "Dec 10 07:34:09 web01 sshd[811]: pam_unix(sshd:session): session closed for user deploy",
]
COPIED = [f"\x1b[32m\x1b[1m  step {i}\x1b[0m: \x1b[36mcopied\x1b[0m file_{i}.tar.gz" for i in range(8)]


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("lines", [
    ["first", "second", "Dec 10 07:34:07 host sshd[1]: pam_unix(sshd:auth): failure", "third \x1b[0mfourth"],
    ["deploy log of web01", SSHD[0], SSHD[1], *COPIED, SSHD[2]],
], ids=["a syslog line among others", "records, then other lines, then a record"])
def test_a_short_document_keeps_its_line_order_and_final_line_end(lines, line_end):
    text = line_end.join(lines) + line_end
    assert len(text) < 2048
    result = compress_and_restore(text)
    assert result.restored == ANSI.sub("", "\n".join(lines)) + "\n"


# Lines whose end blanks the inner document's cleaner drops, so that peeling the document pays.
PADDED = [f"  step {i}: copied file_{i}.tar.gz" + " " * 40 for i in range(8)]


@pytest.mark.parametrize("coloured", [False, True], ids=["plain", "coloured"])
def test_a_peeled_document_has_the_records_of_its_leading_syslog_lines_only(coloured):
    body = [f"\x1b[32m{line}\x1b[0m" for line in PADDED] if coloured else PADDED
    text = "\n".join(["deploy log of web01", SSHD[0], SSHD[1], *body, SSHD[2]]) + "\n"
    lines = compress_and_restore(text).compressed.splitlines()
    assert lines[:3] == ["deploy log of web01", "$SYS|Dec 10 07:34:06|web01|sshd|811|" + SSHD[0].split(": ", 1)[1],
                         "$SYS|Dec 10 07:34:07|web01|sshd|811|" + SSHD[1].split(": ", 1)[1]]
    assert lines[-1] == SSHD[2]


def test_colour_codes_are_no_bytes_a_peel_saves():
    # The coloured lines peel as they would without their colours: here, not at all.
    text = "\n".join(["deploy log of web01", SSHD[0], SSHD[1], *COPIED, SSHD[2]]) + "\n"
    assert compress_and_restore(text).compressed == compress_and_restore(ANSI.sub("", text)).compressed
