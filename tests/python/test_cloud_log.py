"""The cloud log plugin through compress and decompress: envelopes unwrapped into their messages."""
import json

import pytest
from support import assert_same_text, compress_and_restore, fixture_files, read_fixture


def content_lines(text):
    """The restored lines without the plugin's "$CL" summary lines."""
    return [line for line in text.splitlines() if line and not line.lstrip("!").startswith("$CL|")]


def json_messages(log):
    return [json.loads(line).get("textPayload") or json.loads(line).get("jsonPayload", {}).get("message")
            for line in log.splitlines()]


def test_json_export_restores_its_messages_in_input_order():
    log = read_fixture("cloud_log/gcp_export.jsonl")
    result = compress_and_restore(log)
    assert len(result.compressed) < len(log)
    restored = content_lines(result.restored)
    # An ERROR entry whose message does not say so keeps its whole line.
    expected = [line if json.loads(line).get("severity") == "ERROR" else message
                for line, message in zip(log.splitlines(), json_messages(log)) if message]
    assert expected[1].startswith('{"insertId":"1a2b3c4d5f"')
    assert [line for line in restored if line in expected] == expected
    # Entries that only describe a request become access lines, in their place.
    assert restored[2] == 'INFO: 203.0.113.7:0 - "GET /api/orders?page=2 HTTP/1.1" 200 OK'
    assert restored[3] == 'INFO: 203.0.113.9:0 - "POST /api/orders HTTP/1.1" 503 ERR'


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_a_second_command_keeps_its_place_among_the_messages(line_end):
    first = "$ gcloud logging read 'resource.type=cloud_run_revision' --format=json --limit=3"
    second = "$ gcloud logging read 'resource.type=cloud_run_revision AND severity>=ERROR' --format=json --limit=1"
    declined = {"textPayload": "payment failed: card_declined", "timestamp": "2024-05-01T10:00:02Z",
                "severity": "ERROR"}
    listening = {"textPayload": "Listening on port 8080", "timestamp": "2024-05-01T10:00:01Z", "severity": "INFO"}
    lines = [first, json.dumps(listening), json.dumps(declined), second, json.dumps(declined)]
    result = compress_and_restore(line_end.join(lines) + line_end)
    # An ERROR record whose message does not say "error" keeps its whole line.
    assert content_lines(result.restored) == [first, "Listening on port 8080", json.dumps(declined),
                                              second, json.dumps(declined)]
    assert result.restored.endswith("\n")


def test_a_single_record_after_a_plain_first_line_keeps_that_line_once():
    record = {"textPayload": "payment failed: card_declined for order 4242", "timestamp": "2024-05-01T10:00:02Z",
              "severity": "ERROR", "logName": "projects/shop/logs/run.googleapis.com%2Fstdout",
              "resource": {"type": "cloud_run_revision", "labels": {"service_name": "payments", "project_id": "shop",
                                                                    "revision_name": "payments-00042-abc"}},
              "insertId": "abc123", "receiveTimestamp": "2024-05-01T10:00:02.5Z"}
    text = f'gcloud run logs\n{json.dumps(record)}\nTraceback (most recent call last):\n  File "app.py", line 3\n'
    assert compress_and_restore(text).restored == (
        f'gcloud run logs\n{json.dumps(record)}\n'
        'Traceback (most recent call last):\n  File "app.py", line 3\n')


GCLOUD_READ = "$ gcloud logging read --format=json"


@pytest.mark.parametrize("printed_by", [None, GCLOUD_READ])
def test_traceback_stays_between_its_records_and_a_pipe_bearing_line_is_kept(printed_by):
    log = read_fixture("cloud_log/app_stdout.log")
    if printed_by is None:
        # A service's own JSON log lines carry no cloud provider's member: nothing comes off, and
        # every line comes back with its time, level and logger.
        assert compress_and_restore(log).restored == log
        return
    restored = content_lines(compress_and_restore(f"{printed_by}\n{log}").restored)
    first = restored.index("order 4242 received")
    traceback = restored.index("Traceback (most recent call last):")
    # The ERROR record keeps its line: its message does not say "error".
    (failed,) = [i for i, line in enumerate(restored) if '"message": "order 4242 failed | status=rejected"' in line]
    assert '"level": "ERROR"' in restored[failed]
    assert first < traceback < failed < restored.index("order 4243 received")
    assert restored[failed - 1].startswith("TypeError: unsupported operand type(s)")


ERROR_TEXTS = {
    "aliyun_sls.jsonl": ["inventory service timeout after 3000 ms"],
    "app_stdout.log": ["TypeError: unsupported operand type(s)", "order 4242 failed | status=rejected"],
    "azure_export.csv": ["TypeError: unsupported operand type(s)"],
    "cloudflare_logpush.jsonl": ['"POST /api/checkout HTTP/1.1" 502 ERR'],
    "cloudwatch_insights.txt": ["ERROR KeyError: 'customer'"],
    "cloudwatch_tail.log": ["ERROR: KeyError: 'customer'"],
    "gcp_export.jsonl": ["payment declined for order 4242", '"POST /api/orders HTTP/1.1" 503 ERR'],
    "gcp_requests.jsonl": ['"GET /api/cart?id=12 HTTP/1.1" 500 ERR'],
    "huawei_lts.jsonl": ["ERROR order 4243 rejected: invalid address"],
    "oci_logging.jsonl": ["ERROR payment gateway returned 502"],
    "tencent_cls.jsonl": ["database connection refused"],
}


def test_every_fixture_has_its_error_texts():
    assert sorted(ERROR_TEXTS) == [path.name for path in fixture_files("cloud_log")]


@pytest.mark.parametrize("name", sorted(ERROR_TEXTS))
def test_every_fixture_shrinks_and_keeps_its_errors(name):
    log = read_fixture(f"cloud_log/{name}")
    result = compress_and_restore(log)
    assert len(result.compressed) < len(log)
    for text in ERROR_TEXTS[name]:
        assert text in result.restored


CARD_DECLINED = ('{"timestamp":"2024-05-01T10:00:02Z","level":"error","message":"payment failed","order_id":123,'
                 '"error":"card_declined"}')


@pytest.mark.parametrize("printed_by", [None, GCLOUD_READ])
@pytest.mark.parametrize("end", ["\n", "\r\n"])
@pytest.mark.parametrize("others", [0, 2, 40])
def test_an_error_record_keeps_its_level_and_its_error(others, end, printed_by):
    # Its message says neither "error" nor its level: the record keeps its whole line.
    info = [f'{{"timestamp":"2024-05-01T10:00:{i:02}Z","level":"info","message":"order {i} created","order_id":{i}}}'
            for i in range(others)]
    lines = info[:others // 2] + [CARD_DECLINED] + info[others // 2:]
    text = end.join(([printed_by] if printed_by else []) + lines) + end
    assert (len(text) > 2048) == (others == 40)
    restored = compress_and_restore(text).restored.replace("\r\n", "\n").splitlines()
    assert CARD_DECLINED in restored
    if printed_by is None:
        # An application's own JSON log is no cloud log: its records come back whole (level and
        # id kept), in input order.
        kept = [line for line in restored if "order" in line and "truncated" not in line]
        assert kept == [line for line in lines if line in kept] and kept[0] == lines[0]
    elif others:
        assert restored.index(CARD_DECLINED) == restored.index(f"order {others // 2} created") - 1


def test_a_csv_export_reads_no_row_in_the_output_after_it():
    # The header of a CSV export reads its own rows only: the go test and Travis lines further down
    # hold commas ("Add(-2, -3) = -4, want -6", "start=…,finish=…,duration=3") and keep their text.
    names = ["web_log/csv_messages.csv", "ci_log/jenkins_pipeline.log", "ci_log/teamcity.log", "ci_log/travis.log",
             "rust_go/go_test_fail.log"]
    text = "".join(read_fixture(name) for name in names)
    assert len(text) > 2048
    restored = compress_and_restore(text).restored.splitlines()
    assert "    calc_test.go:13: Add(-2, -3) = -4, want -6" in restored
    # Only the export's rows become messages followed by their provider column.
    merged = [line for line in restored if " | provider=" in line]
    assert merged and all(line.endswith(" | provider=azure") for line in merged), merged


def test_a_stack_event_table_after_a_logs_insights_table_keeps_its_cells():
    # The Logs Insights header reads its own rows only, and the event rows, which hold no time,
    # are no log records: no row shrinks to its last cell ("None", "User Initiated").
    text = read_fixture("cloud_log/cloudwatch_insights.txt") + read_fixture("cloudformation/deploy_rollback.txt")
    assert len(text) > 2048
    restored = [line.strip() for line in compress_and_restore(text).restored.splitlines()]
    assert "None" not in restored and "User Initiated" not in restored
    # The row whole, as written or with its blank runs collapsed by the CloudFormation summary.
    assert "| UPDATE_IN_PROGRESS | shop | User Initiated |" in [" ".join(line.split()) for line in restored]


PLAIN_LOG = "".join(
    f"2024-05-01T10:00:{second:02d}.{second * 7919 % 1000:03d}Z {level} {logger}: {message}\n"
    for second, (level, logger, message) in enumerate([
        ("INFO", "request{method=GET path=/health}", "ledger::http: finished status=200"),
        ("ERROR", "ledger::jobs::interest", "batch failed batch=4"),
        ("INFO", "ledger", "received SIGTERM, draining connections"),
        ("WARN", "ledger::upstream", "retrying attempt=1"),
    ]))


@pytest.mark.parametrize("beside", [
    "The message queue timestamp drifted again.\n\n",
    '<testsuite name="t" timestamp="2024-05-01T10:00:00"><failure message="boom"/></testsuite>\n',
    '{"timestamp":"2024-05-03T14:00:00.000Z","level":"info","message":"billing service started"}\n',
], ids=["prose", "test report", "application JSON log"])
@pytest.mark.parametrize("size", ["below 2048 bytes", "past 2048 bytes"])
def test_a_plain_log_beside_the_words_timestamp_and_message_keeps_its_lines(beside, size):
    # No cloud log tool marked the text: its plain log lines are no cloud records, and keep
    # their time, level and logger.
    log = PLAIN_LOG if size == "below 2048 bytes" else "".join(
        line.replace("ledger", f"ledger{n}") for n in range(12) for line in PLAIN_LOG.splitlines(keepends=True))
    restored = compress_and_restore(beside + log).restored
    assert [line for line in log.splitlines() if line not in restored.splitlines()] == []


# Lines that list the field names of log exports: everyday text of code, documents and configs.
FIELD_NAMES = ('"source", "status", "message", "content", "__time__", "datetime", "@message",\n'
               '"resource", "category", "severity", "loglevel", "timestamp", "logstream", "levelname",\n')
CPP_SOURCE = """// The column names that cloud log exports give a record's time, text, origin and level.
#include <algorithm>
#include <array>
#include <string_view>

namespace logs {

namespace {

constexpr std::array<std::string_view, 35> kColumnNames = {
    "source", "status", "message", "content", "__time__", "datetime", "@message",
    "resource", "category", "severity", "loglevel", "timestamp", "logstream", "levelname",
    "time", "msg", "log", "textPayload", "jsonPayload", "logName", "insertId",
    "logGroup", "logStreamName", "TimeGenerated", "SeverityLevel", "Category", "Message",
    "__source__", "__topic__", "logContent", "rayID", "level", "type", "topic", "host",
};

}  // namespace

// Whether a CSV header cell names a column the reader knows.
bool is_column_name(std::string_view cell) {
    return std::find(kColumnNames.begin(), kColumnNames.end(), cell) != kColumnNames.end();
}

}  // namespace logs
"""
PROSE = ("Our exporter writes these field names, in this order, for every record it sends:\n\n" + FIELD_NAMES +
         "\nThe first line names the envelope, the second the payload.\n\nAsk the platform team before adding one.\n")


def paragraphs_with_field_names(size, every):
    """About `size` bytes of two-line paragraphs, the field names standing among them every `every`."""
    paragraph = "The nightly job read the queue and wrote its report.\nNothing was dropped, no retry was needed.\n\n"
    parts, length = [], 0
    while length < size:
        parts.append(FIELD_NAMES + "\n" if len(parts) % every == every // 2 else paragraph)
        length += len(parts[-1])
    return "".join(parts)


@pytest.mark.parametrize("text", [
    FIELD_NAMES, "alpha\n\nbeta\n\n" + FIELD_NAMES, PROSE, CPP_SOURCE, paragraphs_with_field_names(3000, 10),
    paragraphs_with_field_names(2 << 20, 500),
], ids=["alone", "after paragraphs", "prose", "C++ source", "sliced", "2 MB"])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_lists_of_field_names_are_no_table_and_every_blank_line_stays(text, line_end):
    # A header heads a table only above rows of as many cells, and a quoted list is no table: the
    # names come back, and so does every blank line of the text (CR LF line ends come back as LF).
    assert_same_text(compress_and_restore(text.replace("\n", line_end)).restored, text)


def test_a_csv_export_among_paragraphs_is_summarised_and_the_blank_lines_stay():
    export = read_fixture("web_log/csv_messages.csv")
    text = "Last night's export:\n\n" + export + "\nNothing else was logged.\n\n" + FIELD_NAMES
    result = compress_and_restore(text)
    assert "provider=azure" in result.compressed
    assert result.restored.count("\n\n") == text.count("\n\n")
    assert result.restored.endswith("\n\n" + FIELD_NAMES)
