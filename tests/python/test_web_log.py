"""The web log plugin through compress and decompress: aggregated summaries with address and
agent tokens, per-line records, and their restoration."""
import re

import pytest

import brevora
from support import compress_and_restore, read_fixture
from test_decompress import record

COMBINED = re.compile(r'^(\S+) \S+ \S+ \[[^\]]+\] "(\S+) (\S+) [^"]+" (\d{3}) ')


def combined(ip, path, status=200, agent="curl/8.0", second=36):
    return (f'{ip} - - [10/Oct/2025:13:55:{second:02d} +0000] "GET {path} HTTP/1.1" {status} 512 '
            f'"-" "{agent}"')


def test_nginx_traffic_is_summarised_with_tokens_scans_and_bursts():
    log = read_fixture("web_log/nginx_traffic.log")
    result = compress_and_restore(log)
    # Repeated lines before a summary are references of the pipeline, so records may follow them
    # on one line of the joined tokens.
    compressed = [line[line.find("$W|") - (line[line.find("$W|") - 1: line.find("$W|")] == "!"):]
                  for line in result.compressed.splitlines() if "$W|" in line]
    assert len(result.compressed) < len(log) / 2
    assert any(line.startswith("$W|SUMMARY|records=") for line in compressed)
    dict_ip = [line for line in compressed if line.startswith("$W|DICT_IP|")]
    assert dict_ip and any("$IP_ATK=127.0.0.66(External)" in line for line in dict_ip)
    assert any(line.startswith("$W|DICT_UA|") for line in compressed)
    assert any(line.startswith("!$W|SCAN|source=$IP_ATK|") for line in compressed)
    assert any(line.startswith("!$W|BURST|502 Bad Gateway|POST /api/orders|") for line in compressed)
    # Every failed request is still named by an attention line: its scan, burst or error group.
    attention = "\n".join(line for line in result.restored.splitlines() if line.startswith("!$W|"))
    errors = [m for m in map(COMBINED.match, log.splitlines()) if m and m.group(4)[0] in "45"]
    assert len(errors) == 15
    for error in errors:
        route = error.group(3).split("?")[0].rstrip("/")
        assert route in attention, error.group(0)
    # No token is left behind.
    assert "$IP" not in result.restored and "$UA" not in result.restored
    assert "!$W|SCAN|source=127.0.0.66|ua=curl/7.88.1|" in result.restored


@pytest.mark.parametrize("name", ["web_log/nginx_traffic.log", "web_log/apache_combined.log"])
def test_the_time_windows_of_the_summaries_name_no_path(name):
    # Two clock dates joined by ".." read like a directory, which no date is.
    log = read_fixture(name) * 3
    result = compress_and_restore(log)
    windows = re.findall(r"\bwindow=([^|]*)", result.compressed)
    assert windows and windows == re.findall(r"\bwindow=([^|]*)", result.restored)
    assert all("$" not in window for window in windows), windows


def test_a_short_log_becomes_records_that_restore_to_combined_lines():
    text = combined("10.0.0.1", "/index.html") + "\n" + combined("10.0.0.2", "/missing", 404) + "\n"
    result = compress_and_restore(text)
    assert [line[:5] for line in result.compressed.splitlines()] == ["$W|A|", "$W|A|"]
    assert result.restored == text


@pytest.mark.parametrize("name", ["web_log/apache_common.log", "web_log/envoy.log", "web_log/uvicorn.log"])
def test_a_short_log_of_another_layout_keeps_its_lines(name):
    text = read_fixture(name)
    result = compress_and_restore(text)
    assert "$W|" not in result.compressed and result.restored == text


def test_a_bar_in_a_path_keeps_its_line_and_a_comma_in_an_agent_keeps_its_entry():
    lines = [combined("10.0.0.1", "/index.html"), combined("10.0.0.1", "/search?q=a|b")]
    text = "\n".join(lines) + "\n"
    result = compress_and_restore(text)
    assert result.compressed.splitlines()[0].startswith("$W|A|")
    assert lines[1] in result.compressed.splitlines()
    assert result.restored == text

    agent = "Mozilla/5.0 (compatible, brevora)"
    log = "".join(combined(f"10.0.0.{i % 3}", f"/items/{i}", agent=agent, second=i) + "\n" for i in range(30))
    result = compress_and_restore(log)
    assert any(line.startswith("$W|DICT_UA|") for line in result.compressed.splitlines())
    top = [line for line in result.restored.splitlines() if line.startswith("$W|TOP_IP|")]
    assert top and top[0].endswith(f"|$W|TOP_UA|{agent}:30")


def summary_records(compressed):
    """The requests that the access summaries of a compressed text count, added up."""
    return sum(int(count) for count in re.findall(r"\$W\|SUMMARY\|records=(\d+)", compressed))


def requests_on_three_paths(count):
    """`count` requests of a real nginx log, identical but for their path (three in turn)."""
    line = read_fixture("web_log/nginx_combined.log").splitlines()[0]
    paths = ["/", "/static/app.css", "/api/items"]
    return "".join(line.replace('"GET / ', f'"GET {paths[i % 3]} ') + "\n" for i in range(count))


def traffic_copies(count):
    """The real nginx traffic log `count` times over, each copy an hour of its own."""
    log = read_fixture("web_log/nginx_traffic.log")
    return "".join(log.replace("12/Dec/2026:08:", f"{12 + k // 24}/Dec/2026:{k % 24:02d}:") for k in range(count))


def coloured(text):
    """Each line in a terminal's colour, as a server writing to one prints it."""
    return "".join(f"\x1b[32m{line}\x1b[0m\n" for line in text.splitlines())


@pytest.mark.parametrize("text", [
    requests_on_three_paths(15),  # under 2048 bytes: one slice
    requests_on_three_paths(30),  # above: lines that repeat were block references
    requests_on_three_paths(9500),  # above 1 MiB: chunks in parallel
    read_fixture("web_log/nginx_traffic.log"),  # its health checks repeat within a second
    traffic_copies(20),
    traffic_copies(60),  # above 1 MiB
], ids=["15 requests", "30 requests", "9500 requests", "nginx traffic", "20 hours", "60 hours"])
@pytest.mark.parametrize("colour", [False, True], ids=["plain", "coloured"])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CR LF"])
def test_the_summaries_count_every_request_however_often_its_line_repeats(text, colour, line_end):
    text = (coloured(text) if colour else text).replace("\n", line_end)
    result = compress_and_restore(text)
    assert summary_records(result.compressed) == text.count("\n")
    assert not [line for line in result.restored.splitlines() if COMBINED.match(line)]


def test_decompress_changes_only_web_log_lines():
    assert brevora.decompress(record([{"Text": "a\r\nb"}])) == "a\r\nb"
    text = ("plain | text\r\n$W|DICT_IP|$IP1=10.0.0.7(Internal)\r\n$W|TOP_IP|$IP1:3\r\n"
            "$W|E|2024/01/02 03:04:05|error|upstream timed out")
    assert brevora.decompress(record([{"Text": text}])) == (
        "plain | text\r\n$W|TOP_IP|10.0.0.7:3\r\n2024/01/02 03:04:05 [error] 0#0: *0 upstream timed out")


def without_process_numbers(line):
    """An nginx error line without its process, thread and connection numbers, which its record
    does not keep."""
    return re.sub(r"\b\d+#\d+: \*\d+ ", "", line)


# A header stays in force for the lines after it; a line of another log there is no row of it.
@pytest.mark.parametrize("header, records", [
    ("w3c_iis.log", r"^\$W\|SUMMARY\|records=2\|.*\|m=GET:1,POST:1\|"),
    ("csv_messages.csv", r"^\$W\|A\|"),
], ids=["W3C", "CSV"])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CR LF"])
def test_a_line_of_another_log_after_a_header_comes_back(header, records, line_end):
    error = read_fixture("web_log/nginx_error.log").splitlines()[0]
    text = (read_fixture(f"web_log/{header}") + error + "\n").replace("\n", line_end)
    result = compress_and_restore(text)
    assert without_process_numbers(error) in map(without_process_numbers, result.restored.splitlines())
    assert re.search(records, result.compressed, re.M), result.compressed
