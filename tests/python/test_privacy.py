"""No secret that the redaction rules know leaves compress: alone, in a build log, on repeated
lines, or in a short CI log or syslog document."""
import json
import os
import random
import re
import subprocess
import sys

import pytest

import brevora
from support import assert_grows_linearly, fixture_files, mixed_output_with_secret_pairs, read_fixture, real_lines

JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJmYWtlLXVzZXIifQ.ZmFrZS1zaWduYXR1cmUtZm9yLXRlc3Rz"
PEM_BODY = "MIIEfakeFAKEfakeFAKEfakeFAKEfake0123456789abcdefFAKEfakeFAKEfake00"

# (text holding the secret, the secret's value, the marker it becomes)
SECRETS = [
    (f"-----BEGIN RSA PRIVATE KEY-----\n{PEM_BODY}\n-----END RSA PRIVATE KEY-----", PEM_BODY, "[PK]"),
    (f"-----BEGIN EC PRIVATE KEY-----\n{PEM_BODY}\n-----END EC PRIVATE KEY-----", PEM_BODY, "[PK]"),
    (f"-----BEGIN OPENSSH PRIVATE KEY-----\n{PEM_BODY}\n-----END OPENSSH PRIVATE KEY-----", PEM_BODY, "[PK]"),
    (f"-----BEGIN PRIVATE KEY-----\n{PEM_BODY}\n-----END PRIVATE KEY-----", PEM_BODY, "[PK]"),
    ("key id AKIAFAKEFAKEFAKE0000", "AKIAFAKEFAKEFAKE0000", "[AWSID]"),
    ("key id ASIAFAKEFAKEFAKE1111", "ASIAFAKEFAKEFAKE1111", "[AWSID]"),
    ("aws_secret_access_key = FAKEfakeFAKEfakeFAKEfake0123/+==", "FAKEfakeFAKEfakeFAKEfake0123/+==", "[AWSKEY]"),
    ("push with ghp_FAKEfake0000FAKEfake1111FAKE", "ghp_FAKEfake0000FAKEfake1111FAKE", "[GHTOK]"),
    ("oauth gho_FAKEfake0000FAKEfake1111FAKE", "gho_FAKEfake0000FAKEfake1111FAKE", "[GHTOK]"),
    ("user ghu_FAKEfake0000FAKEfake1111FAKE", "ghu_FAKEfake0000FAKEfake1111FAKE", "[GHTOK]"),
    ("server ghs_FAKEfake0000FAKEfake1111FAKE", "ghs_FAKEfake0000FAKEfake1111FAKE", "[GHTOK]"),
    ("refresh ghr_FAKEfake0000FAKEfake1111FAKE", "ghr_FAKEfake0000FAKEfake1111FAKE", "[GHTOK]"),
    (f"Authorization: Bearer {JWT}", JWT, "[BEARER]"),
    (f"session {JWT} accepted", JWT, "[JWT]"),
    ("DATABASE_URL=postgres://user:fakepass@db.example.test/app", "user:fakepass", "[DBCRED]"),
    ("MONGO=mongodb+srv://fake:fakepass@cluster0.example.test/db", "fake:fakepass", "[DBCRED]"),
    ("OPENAI_API_KEY=sk-fake-0123456789abcdef", "sk-fake-0123456789abcdef", "[LLMKEY]"),
    ("password: hunter2-fake-value", "hunter2-fake-value", "[SEC]"),
    ("deploy --token fake0123456789token", "fake0123456789token", "[SEC]"),
]
IDS = [marker + " " + text.split("\n")[0][:24] for text, _, marker in SECRETS]


def record(text):
    return brevora.compress(text)


def assert_redacted(text, secret, marker):
    out = record(text)
    assert secret not in out
    parsed = json.loads(out)
    restored = brevora.decompress(out)
    assert secret not in restored
    assert marker in restored
    if marker == "[BEARER]":
        assert "[JWT]" not in restored
    for value in list(parsed["dictionary"].values()):
        assert secret not in json.dumps(value)
    return restored


def build_log(lines=60):
    out = []
    for i in range(lines):
        out.append(f"[{i:3}/{lines}] Building CXX object src/module_{i}.cpp.o")
        if i % 9 == 4:
            out.append(f"src/module_{i}.cpp:{i + 3}:5: warning: unused variable 'tmp_{i}' [-Wunused-variable]")
    return out


@pytest.mark.parametrize("text,secret,marker", SECRETS, ids=IDS)
def test_a_secret_alone(text, secret, marker):
    assert_redacted(text + "\n", secret, marker)


@pytest.mark.parametrize("text,secret,marker", SECRETS, ids=IDS)
def test_a_secret_inside_a_build_log(text, secret, marker):
    lines = build_log()
    lines.insert(30, text)
    log = "\n".join(lines) + "\n"
    assert len(log) > 3000
    restored = assert_redacted(log, secret, marker)
    assert "warning: unused variable 'tmp_4'" in restored


@pytest.mark.parametrize("text,secret,marker", SECRETS, ids=IDS)
def test_a_secret_on_repeated_lines(text, secret, marker):
    lines = build_log(40)
    for at in (5, 15, 25, 35):
        lines.insert(at, text)
    log = "\n".join(lines) + "\n"
    assert_redacted(log, secret, marker)
    # The parallel body cuts long inputs into chunks: the same holds there.
    assert len(log * 500) > 1 << 20
    assert_redacted(log * 500, secret, marker)


@pytest.mark.parametrize("before", [1985, 1995, 1999, 2000, 4000 - 10])
def test_a_private_key_across_the_paragraph_size_limit(before):
    # A paragraph of plain lines is cut at its size limit; a key block that reaches over the
    # cut must still be redacted whole.
    key = "-----BEGIN RSA PRIVATE KEY-----\n" + f"{PEM_BODY}\n" * 21 + "-----END RSA PRIVATE KEY-----"
    lines = [f"INFO request {i} served in {i % 97} ms" for i in range(before)]
    log = "\n".join(lines + [key, "done"]) + "\n"
    assert_redacted(log, PEM_BODY, "[PK]")


@pytest.mark.parametrize("text,secret,marker", SECRETS, ids=IDS)
def test_a_secret_inside_a_short_ci_log_or_syslog(text, secret, marker):
    ci = (
        "2024-05-01T10:00:00.0000000Z ##[group]Run make deploy\n"
        f"2024-05-01T10:00:01.0000000Z {text}\n"
        "2024-05-01T10:00:02.0000000Z ##[endgroup]\n"
        "2024-05-01T10:00:03.0000000Z ##[error]Process completed with exit code 2.\n"
    )
    syslog = (
        "Jan 12 10:00:01 host deploy[77]: starting\n"
        f"Jan 12 10:00:02 host deploy[77]: {text}\n"
        "Jan 12 10:00:03 host deploy[77]: done\n"
    )
    for document in (ci, syslog):
        assert_redacted(document, secret, marker)


def test_the_build_log_fixture_keeps_its_warnings_and_loses_its_credentials():
    log = read_fixture("privacy/build_log_with_secrets.log")
    out = record(log)
    for fake in ("ghp_FAKEfake0000", "AKIAFAKEFAKEFAKE0000", "FAKEfakeFAKEfake", "fakepass",
                 "ZmFrZXNpZ25hdHVyZQ", "fake-token-0000"):
        assert fake not in out
    restored = brevora.decompress(out)
    assert restored.count("warning: unused variable") == 8
    for marker in ("[GHTOK]", "[AWSID]", "[AWSKEY]", "[DBCRED]", "[BEARER]", "[SEC]"):
        assert marker in restored
    assert json.loads(out)["metadata"]["compressed_tokens"] < json.loads(out)["metadata"]["original_tokens"]


# Every kind of secret of the ten rules as users feed it: plain text, pretty and compact JSON,
# YAML; as written, with terminal colours or with CR LF line ends; alone (under 2048 bytes),
# inside a longer document, and in a document of more than 1 MiB. No part of a secret's value
# may appear anywhere in what compress returns, dictionary included.
PEM_LINES = ["MIIEFAKEpemLINEone0123456789abcdefABCDEF", "ZmFrZXBlbWxpbmV0d28FAKE0123456789abcdef",
             "FAKEpemLINEthree0123456789ABCDEFabcdef=="]
CUT_LINES = ["MIIEFAKEcutLINEone0123456789abcdefABCDEF", "FAKEcutLINEtwo0123456789ABCDEFabcdef=="]


def pem(lines, end=True):
    text = "-----BEGIN RSA PRIVATE KEY-----\n" + "\n".join(lines)
    return text + "\n-----END RSA PRIVATE KEY-----" if end else text


# (kind, key, value as the document holds it, the line of plain text, the secret's parts)
KINDS = [
    ("private key", "private_key", pem(PEM_LINES), pem(PEM_LINES), PEM_LINES),
    ("private key without END line", "private_key", pem(CUT_LINES, end=False), pem(CUT_LINES, end=False), CUT_LINES),
    ("AWS secret key", "aws_secret_access_key", "FAKEawsSECRETfake0123456789/+==",
     "aws_secret_access_key = FAKEawsSECRETfake0123456789/+==", ["FAKEawsSECRETfake0123456789/+=="]),
    ("AWS key id", "id", "AKIAFAKEFAKEFAKE0000", "key id AKIAFAKEFAKEFAKE0000", ["AKIAFAKEFAKEFAKE0000"]),
    ("GitHub token", "login", "ghp_FAKEfake0000FAKEfake1111FAKE", "push with ghp_FAKEfake0000FAKEfake1111FAKE",
     ["ghp_FAKEfake0000FAKEfake1111FAKE"]),
    ("bearer token", "Authorization", "Bearer abcdefFAKEbearer12345xyz",
     "Authorization: Bearer abcdefFAKEbearer12345xyz", ["abcdefFAKEbearer12345xyz"]),
    ("web token", "session", JWT, f"session {JWT} accepted", [JWT]),
    ("connection URI", "url", "postgres://fakeuser:FAKEdbPASS@db.example.test/app",
     "DATABASE_URL=postgres://fakeuser:FAKEdbPASS@db.example.test/app", ["fakeuser:FAKEdbPASS"]),
    ("LLM API key", "OPENAI_API_KEY", "sk-FAKEllmKEY0123456789", "OPENAI_API_KEY=sk-FAKEllmKEY0123456789",
     ["sk-FAKEllmKEY0123456789"]),
    ("secret assignment", "password", "FAKEhunter2secretVALUE", "password: FAKEhunter2secretVALUE",
     ["FAKEhunter2secretVALUE"]),
    ("secret option", "command", "deploy --token FAKEflagTOKEN0123456789", "deploy --token FAKEflagTOKEN0123456789",
     ["FAKEflagTOKEN0123456789"]),
    ("name with folding letters", "pa\u017f\u017fword", "FAKEfoldedNAMEvalue", "api_to\u212aen=FAKEfoldedNAMEvalue",
     ["FAKEfoldedNAMEvalue"]),
]
KIND_IDS = [kind[0] for kind in KINDS]


def fragments(value):
    """Every piece of 12 characters of the value, at steps of 4, and its end."""
    if len(value) <= 12:
        return {value}
    return {value[i:i + 12] for i in range(0, len(value) - 11, 4)} | {value[-12:]}


def filler_lines(count, tag):
    return [f"[{i:4}/{count}] {tag}: Building CXX object src/module_{i}/file_{i}.cpp.o" for i in range(count)]


def plain_document(kinds, filler):
    lines = filler_lines(filler, "build")
    for at, kind in enumerate(kinds):
        lines.insert(len(lines) * (at + 1) // (len(kinds) + 1), kind[3])
    return "\n".join(lines) + "\n"


def json_document(kinds, filler, pretty):
    records = [{"id": i, "name": f"item {i}", "path": f"/srv/app/module_{i}/file_{i}.py"} for i in range(filler)]
    for at, kind in enumerate(kinds):
        records.insert(len(records) * (at + 1) // (len(kinds) + 1), {kind[1]: kind[2]})
    document = {"service": "api", "records": records}
    if pretty:
        return json.dumps(document, indent=2, ensure_ascii=False) + "\n"
    return json.dumps(document, separators=(",", ":"), ensure_ascii=False)


def yaml_entry(kind):
    key, value = kind[1], kind[2]
    if "\n" in value:
        return f"  - {key}: |\n" + "".join(f"      {line}\n" for line in value.split("\n"))
    return f"  - {key}: {value}\n"


def yaml_document(kinds, filler):
    entries = [f"  - name: item {i}\n    path: /srv/app/module_{i}/file_{i}.py\n" for i in range(filler)]
    for at, kind in enumerate(kinds):
        entries.insert(len(entries) * (at + 1) // (len(kinds) + 1), yaml_entry(kind))
    return "service: api\nrecords:\n" + "".join(entries)


FORMS = {
    "plain text": plain_document,
    "pretty JSON": lambda kinds, filler: json_document(kinds, filler, True),
    "compact JSON": lambda kinds, filler: json_document(kinds, filler, False),
    "YAML": yaml_document,
}


def coloured(text):
    """The text as a terminal shows it in colour: keys, quoted strings and other lines coloured."""
    out = []
    for line in text.split("\n"):
        changed = re.sub(r'"(?:[^"\\]|\\.)*"', lambda m: f"\x1b[0;32m{m.group(0)}\x1b[0m", line)
        changed = re.sub(r"^(\s*-?\s*)([A-Za-z_][\w.-]*)(\s*[:=])",
                         lambda m: f"{m.group(1)}\x1b[1;34m{m.group(2)}\x1b[0m{m.group(3)}", changed)
        out.append(changed if changed != line or not line else f"\x1b[2m{line}\x1b[0m")
    return "\n".join(out)


VARIANTS = {
    "as written": lambda text: text,
    "coloured": coloured,
    "CR LF": lambda text: text.replace("\n", "\r\n"),
    "CR only": lambda text: text.replace("\n", "\r"),
}


def assert_no_part_leaks(document, kinds):
    out = brevora.compress(document)
    for kind in kinds:
        for part in kind[4]:
            for piece in fragments(part):
                assert piece not in out, f"{kind[0]}: {piece!r} left in the output"
    brevora.decompress(out)


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("kind", KINDS, ids=KIND_IDS)
def test_no_part_of_a_secret_leaves_compress_alone_or_inside_a_document(kind, form, variant):
    alone = VARIANTS[variant](FORMS[form]([kind], 0))
    assert len(alone) < 2048
    assert_no_part_leaks(alone, [kind])
    inside = VARIANTS[variant](FORMS[form]([kind], 60))
    assert len(inside) > 2048
    assert_no_part_leaks(inside, [kind])


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("form", FORMS)
def test_no_part_of_a_secret_leaves_compress_in_a_document_over_1_mib(form, variant):
    filler = {"plain text": 16000, "pretty JSON": 11000, "compact JSON": 14000, "YAML": 17000}[form]
    document = VARIANTS[variant](FORMS[form](KINDS * 3, filler))
    assert len(document.encode()) > 1 << 20
    assert_no_part_leaks(document, KINDS)


# ---- Secrets that escapes, line prefixes or JSON inside JSON hid, and the credential forms the ----
# rules were extended to. Each row is the lines of a case and the secrets in it; every case is fed
# plain, coloured and with CR LF line ends, repeated 2 and 50 times, alone, at the start and at the
# end of a build log, and in a text of more than 1 MiB. No piece of 8 characters of a secret may
# stand in the record (its dictionary included) or in the restored text. The rows whose value
# stands on a line of its own after its name (FORMS_ON_TWO_LINES) need the value line judged with
# the line before it where the pipeline cuts a text; a repeated value line otherwise becomes a
# block reference as it stands.
def key_lines(prefix, tag, count=3, tail=""):
    """Lines of Base64 key material behind `prefix`, 64 characters each, and a short last one."""
    lines = [f"{prefix}MIIE{tag}{i:02}" + "aB3+x/Q9" * 7 + f"{tail}" for i in range(count)]
    return lines + [f"{prefix}{tag}LastLine0123456789==" + tail]


def docker_record(message, second):
    """A record of a container's JSON log file: one line of output, its stream and its time."""
    return '{"log":"%s\\n","stream":"stdout","time":"2024-05-01T10:00:%02d.000Z"}' % (message, second)


def app_record(level, message, second):
    """A record of an application's JSON-lines log."""
    return '{"time":"2024-05-01T10:00:%02dZ","level":"%s","msg":"%s","pid":7}' % (second, level, message)


FORM_CASES = {
    # Terminal escapes glued to a secret or its name.
    "escape glued after a key id": (["upload key=AKIAQ7ZXLM2P9RT4VW8N\x1b[0mOK"], ["AKIAQ7ZXLM2P9RT4VW8N"]),
    "escape cut short before a name": (["\x1b[94api_key: FAKEcutNAMEvalue01"], ["FAKEcutNAMEvalue01"]),
    "escape before an option": (["run \x1b--secret FAKEoptionVALUE01"], ["FAKEoptionVALUE01"]),
    "escape inside a name": (["pass\x1b[1mword\x1b[0m=FAKEinsideNAME01"], ["FAKEinsideNAME01"]),
    "escape taking a key id's letter": (["id \x1b[1AKIAFAKEFAKEFAKE7777"], ["KIAFAKEFAKEFAKE7777"]),
    # Private keys cut before their END line, behind log prefixes.
    "compose key": (["web-1  | -----BEGIN RSA PRIVATE KEY-----", *key_lines("web-1  | ", "Compose"),
                     "web-1  | listening on :8080"], ["ComposeLastLine0123", "MIIECompose00aB3+x/"]),
    "syslog key": (["Jan 12 10:00:01 host app[7]: -----BEGIN PRIVATE KEY-----",
                    *key_lines("Jan 12 10:00:02 host app[7]: ", "Syslog"), "Jan 12 10:00:03 host app[7]: started"],
                   ["SyslogLastLine0123", "MIIESyslog00aB3+x/"]),
    "docker JSON key": (['{"log":"-----BEGIN RSA PRIVATE KEY-----\\n","stream":"stdout","time":"2024-01-12T10:00:01Z"}',
                         *key_lines('{"log":"', "Docker", tail='\\n","stream":"stdout","time":"2024-01-12T10:00:01Z"}'),
                         '{"log":"ready\\n","stream":"stdout","time":"2024-01-12T10:00:02Z"}'],
                        ["DockerLastLine0123", "MIIEDocker00aB3+x/"]),
    # A BEGIN line and its key lines behind a prefix, in a CI step whose outline the peel of a
    # short text takes apart from its body.
    # Key lines of 8 to 70 characters, with and without digits, behind the prefix of their BEGIN
    # line.
    "compose key of short lines": (["web-1  | -----BEGIN RSA PRIVATE KEY-----", "web-1  | FAKEshortLINEs",
                                    "web-1  | abcdefghIJKLMNop", "web-1  | Zq9x+/Ab", "web-1  | " + "QrSt" * 17,
                                    "web-1  | listening on :8080"],
                                   ["FAKEshortLINEs", "abcdefghIJKLMNop", "Zq9x+/Ab", "QrStQrStQrSt"]),
    "syslog key of short lines": (["Jan 12 10:00:01 host app[7]: -----BEGIN PRIVATE KEY-----",
                                   "Jan 12 10:00:02 host app[7]: FAKEletterKEYline", "Jan 12 10:00:02 host app[7]: x7Yz1+/w",
                                   "Jan 12 10:00:03 host app[7]: started worker 3"], ["FAKEletterKEYline", "x7Yz1+/w"]),
    # An encrypted key: its header lines (coloured in the coloured variant) and the blank line
    # after them keep the block together.
    "encrypted key": (["-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED",
                       "DEK-Info: AES-128-CBC,0123456789ABCDEF0123456789ABCDEF", "",
                       "MIIEFAKEencryptedBODYone0123456789abcdefABCDEF0123456789abcdefAB",
                       "FAKEencryptedBODYtwo0123456789==", "-----END RSA PRIVATE KEY-----"],
                      ["FAKEencryptedBODYone", "FAKEencryptedBODYtwo"]),
    "compose key in a CI step": (["web-1  | -----BEGIN RSA PRIVATE KEY-----", *key_lines("web-1  | ", "CiStep"),
                                  "section_end:1714557605:step_script", "[Pipeline] {"],
                                 ["CiStepLastLine0123", "MIIECiStep00aB3+x/"]),
    # A name and its value on two lines that carry the same log prefix.
    "syslog name, value on the next line": (["Jan 12 10:00:01 host app[7]: password:",
                                             "Jan 12 10:00:01 host app[7]:   FAKEsyslogVALUE01"],
                                            ["FAKEsyslogVALUE01"]),
    "compose prompt, value on the next line": (["web-1  | Your API token:", "web-1  | FAKEcomposeTOKEN01"],
                                               ["FAKEcomposeTOKEN01"]),
    "stamped bearer, token on the next line": (["2024-01-12T10:00:01.123Z INFO Authorization: Bearer",
                                                "2024-01-12T10:00:01.124Z INFO FAKEstampBEARER01"],
                                               ["FAKEstampBEARER01"]),
    "bracketed stamp, option value on the next line": (["[2024-01-12 10:00:01] run --password",
                                                        "[2024-01-12 10:00:01] FAKEbracketOPTION01"],
                                                       ["FAKEbracketOPTION01"]),
    # A name that ends the string of a JSON record and its value at the start of the same member's
    # string in the next record, whose other members may differ.
    "docker JSON name, value in the next record": ([docker_record("password:", 1),
                                                    docker_record("  FAKEdockerVALUE01", 2)], ["FAKEdockerVALUE01"]),
    "docker JSON prompt, token in the next record": ([docker_record("Your API token:", 1),
                                                      docker_record("FAKEdockerTOKEN01", 2)], ["FAKEdockerTOKEN01"]),
    "JSON lines name, value in the next record": (['{"msg":"password:"}', '{"msg":"FAKEjsonlVALUE01"}'],
                                                  ["FAKEjsonlVALUE01"]),
    "JSON lines bearer, token in the next record": ([app_record("info", "Authorization: Bearer", 1),
                                                     app_record("debug", "FAKEappBEARER0123", 2)],
                                                    ["FAKEappBEARER0123"]),
    # The same with colour codes written as JSON escapes around the name or the value, and with
    # several members of one record that end with a name.
    "docker JSON coloured name, value in the next record": ([docker_record("\\u001b[1mpassword:\\u001b[0m", 1),
                                                             docker_record("  FAKEdockerCOLOUR01", 2)],
                                                            ["FAKEdockerCOLOUR01"]),
    "docker JSON name, coloured value in the next record": ([docker_record("Your API token:", 1),
                                                             docker_record("\\u001B[32mFAKEdockerGREEN01\\u001B[0m", 2)],
                                                            ["FAKEdockerGREEN01"]),
    "JSON lines coloured key name, coloured value": (['{"msg":"\\u001b[33mpassword\\u001b[0m:"}',
                                                     '{"msg":"\\u001b[1;32mFAKEjsonlYELLOW01\\u001b[0m"}'],
                                                    ["FAKEjsonlYELLOW01"]),
    "JSON lines three names, values in the next record": (
        ['{' + ','.join('"k%d":"password:"' % i for i in range(3)) + '}',
         '{' + ','.join('"k%d":"FAKEmanyVALUE%02d"' % (i, i) for i in reversed(range(3))) + '}'],
        ["FAKEmanyVALUE%02d" % i for i in range(3)]),
    # JSON inside JSON strings, and names spelt with JSON escapes.
    "JSON in a JSON string": (['{"level":"info","msg":"{\\"user\\":\\"bob\\",\\"password\\":\\"FAKEpwNESTED0123\\"}"}'],
                              ["FAKEpwNESTED0123"]),
    "bearer in a JSON string": (['{"body":"{\\"headers\\":{\\"Authorization\\":\\"Bearer FAKEbearerNESTED01\\"}}"}'],
                                ["FAKEbearerNESTED01"]),
    "escaped name": (['{"pass\\u0077ord": "FAKEescapedNAME01"}'], ["FAKEescapedNAME01"]),
    "escaped URL": (['{"url":"https:\\/\\/deploy:FAKEescapedURL01@host\\/x"}'], ["FAKEescapedURL01"]),
    # The passwords of URLs of any scheme.
    "https password": (["git clone https://user:FAKEhttpsPASS01@git.example.test/r.git"], ["FAKEhttpsPASS01"]),
    "token as password": (["https://oauth2:glpat-FAKEgitlabTOKEN01@gitlab.com/g/p.git"], ["FAKEgitlabTOKEN01"]),
    "password without a user": (["REDIS_URL=rediss://:FAKErediss0PASS@cache:6380/0"], ["FAKErediss0PASS"]),
    "amqp password": (["broker amqp://guest:FAKEamqpPASS01@rabbit:5672/"], ["FAKEamqpPASS01"]),
    "dialect scheme": (["DB=postgresql+psycopg2://app:FAKEpsycopgPASS01@db/app"], ["FAKEpsycopgPASS01"]),
    "password with @ and /": (["postgres://app:FAKE@at/slash/PASS01@db.example.test:5432/app"],
                              ["FAKE@at/slash/PASS01"]),
    "scoped package after the host": (["npm install https://deploy:FAKEnpmPASS01@registry.example.test/@scope/pkg"],
                                      ["FAKEnpmPASS01"]),
    "password with @ and / before a one-word host": (["git clone https://u:FAKE@at/slash@host/x.git"], ["FAKE@at/slash"]),
    # .netrc entries, elements, form fields and environment entries named after a secret.
    "netrc line": (["machine api.example.test login deploy password FAKEnetrcPASS01"], ["FAKEnetrcPASS01"]),
    "netrc lines": (["machine api.example.test", "  login deploy", "  password FAKEnetrcLINES01"], ["FAKEnetrcLINES01"]),
    "XML element": (["<credentials><password>FAKExmlPASS0123</password></credentials>"], ["FAKExmlPASS0123"]),
    "HTML form field": (['<input type="password" name="password" value="FAKEhtmlPASS01">'], ["FAKEhtmlPASS01"]),
    "Kubernetes env": (["        - name: DB_PASSWORD", "          value: FAKEk8sENV0123"], ["FAKEk8sENV0123"]),
    "ECS env": (['{"name":"API_TOKEN","value":"FAKEecsTOKEN0123"}'], ["FAKEecsTOKEN0123"]),
    # The value member before its name member, or other members between them.
    "env value before its name": (['{"env":[{"value":"FAKEreorderVALUE01","a":1,"name":"API_TOKEN"}]}'],
                                  ["FAKEreorderVALUE01"]),
    "pretty env value before its name": (['{"env": [', '  {', '    "value": "FAKEprettyREORDER01",',
                                          '    "a": {"b": 1},', '    "name": "API_TOKEN"', '  }', ']}'],
                                         ["FAKEprettyREORDER01"]),
    "env members between": (["{'name': 'DB_PASSWORD', 'a': [1, 2], 'value': 'FAKEpythonDICT01'}"], ["FAKEpythonDICT01"]),
    "YAML env value before its name": (["- value: FAKEyamlREORDER01", "  image: app:1", "  name: DB_PASSWORD"],
                                       ["FAKEyamlREORDER01"]),
    "TOML bearer": (['Authorization = "Bearer FAKEtomlBEARER01"'], ["FAKEtomlBEARER01"]),
    "quoted value with blanks": (['password = "correct horse battery staple"'], ["horse battery", "battery staple"]),
}


FORM_CASE_PARAMS = list(FORM_CASES)


def strings_of(value):
    """The strings of a parsed record, keys included, one after the other."""
    if isinstance(value, dict):
        return "".join(k + strings_of(v) for k, v in value.items())
    if isinstance(value, list):
        return "".join(strings_of(v) for v in value)
    return value if isinstance(value, str) else ""


def leaked_cores(text, secrets):
    """The pieces of 8 characters of `secrets` that stand in the record of `text` (its dictionary
    included) or in the restored text, of those that the text holds nowhere but in its secrets."""
    out = brevora.compress(text)
    where = out + strings_of(json.loads(out)) + brevora.decompress(out)
    around = text
    for secret in secrets:
        around = around.replace(secret, "\n")
    cores = {secret[i:i + 8] for secret in secrets for i in range(max(1, len(secret) - 7))}
    return sorted(core for core in cores if core in where and core not in around)


ESCAPE_CASES = [case for case in FORM_CASES if "escape" in case]


@pytest.mark.parametrize("case", ESCAPE_CASES)
def test_an_escape_glued_to_a_secret_on_the_first_line_of_a_short_ci_log(case):
    # The first line of a short CI log goes into the summary part, read without its escapes.
    lines, secrets = FORM_CASES[case]
    log = "\n".join(lines) + (
        "\n2024-05-01T10:00:01.0001234Z Current runner version: '2.316.1'\n"
        "2024-05-01T10:00:02.0009872Z   Version: 20240422.1.0\n"
        "2024-05-01T10:00:02.0018510Z   repository: example/calc\n"
        "2024-05-01T10:00:03.0028382Z ---- tests::adds_negative_numbers stdout ----\n"
        "2024-05-01T10:00:05.0040722Z ##[error]Process completed with exit code 101.\n"
    )
    for text in (log, log.replace("\n", "\r\n")):
        assert not leaked_cores(text, secrets)


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("case", FORM_CASE_PARAMS)
def test_a_secret_of_an_extended_form_never_leaves_compress(case, variant):
    lines, secrets = FORM_CASES[case]
    filler = filler_lines(150, "build")
    for count in (2, 50):
        core = lines * count
        documents = [core + filler, filler + core] + ([core] if count == 2 else [])
        for document in documents:
            text = "\n".join(document) + "\n"
            if document is core:
                assert len(text) < 2048
            assert not leaked_cores(VARIANTS[variant](text), secrets)


@pytest.mark.parametrize("variant", VARIANTS)
def test_secrets_of_the_extended_forms_never_leave_compress_over_1_mib(variant):
    cases = [line for lines, _ in FORM_CASES.values() for line in lines * 2]
    document = VARIANTS[variant]("\n".join(cases + filler_lines(16000, "build") + cases) + "\n")
    assert len(document.encode()) > 1 << 20
    assert not leaked_cores(document, [secret for _, secrets in FORM_CASES.values() for secret in secrets])


@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
def test_names_waiting_among_coloured_records_over_1_mib(line_end):
    # Most chunks of such a log hold none of the rules' words and are not searched for names that
    # wait; those that hold a coloured name still redact its value in the next record, and every
    # other record comes back as written.
    levels = [("INFO", "32"), ("WARN", "33"), ("ERROR", "31"), ("DEBUG", "36")]
    records = [docker_record("\\u001b[%sm%s\\u001b[0m [worker-%d] GET /api/items/%d answered 200 in %d ms"
                             % (levels[i % 4][1], levels[i % 4][0], i % 8, i, i % 97), i % 60) for i in range(14000)]
    secrets = ["FAKEcolourWAIT%02d" % k for k in range(3)]
    for k, secret in enumerate(secrets):
        at = len(records) * (k + 1) // 4
        records[at:at] = [docker_record("\\u001b[1mpassword:\\u001b[0m", 1), docker_record("  " + secret, 2)]
    text = line_end.join(records) + line_end
    assert len(text.encode()) > 1 << 20
    assert not leaked_cores(text, secrets)
    restored = brevora.decompress(brevora.compress(text)).splitlines()
    written = text.splitlines()
    assert len(restored) == len(written)
    assert [w for r, w in zip(restored, written) if r != w] == [r for r in written if "FAKEcolourWAIT" in r]


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("url,kept", [
    ("https://deploy:FAKEnpmPASS01@registry.example.test/@scope/pkg",
     "https://[DBCRED]@registry.example.test/@scope/pkg"),
    ("git+https://u:FAKEpipTOKEN01@github.com/org/repo.git@v1.2", "git+https://[DBCRED]@github.com/org/repo.git@v1.2"),
    ("https://u:FAKE@at/slash@host/x.git", "https://[DBCRED]@host/x.git"),
])
def test_a_url_password_is_redacted_and_its_host_and_path_come_back_as_written(url, kept, variant):
    for document in ([f"fetch {url} done"], filler_lines(150, "build") + [f"fetch {url} done"]):
        restored = brevora.decompress(brevora.compress(VARIANTS[variant]("\n".join(document) + "\n")))
        assert f"fetch {kept} done" in restored


@pytest.mark.parametrize("text", [
    "paſſword: hunter2value\n",
    "api_to\u212aen=hunter2value",
    "run --paſſword hunter2value",
    '{"client_ſecret": "hunter2value"}',
    '{"Authorization": "Bearer hunter2value"}',
    "-----BEGIN RSA PRIVATE KEY-----\nhunter2value\n",
])
def test_the_reported_secrets_are_redacted_alone_and_in_a_log(text):
    for document in (text, "\n".join(filler_lines(60, "build")) + "\n" + text + "\n"):
        out = brevora.compress(document)
        assert "hunter2value" not in out
        assert "hunter2value" not in brevora.decompress(out)


@pytest.mark.parametrize("name_line,value_line", [
    ("Jan 12 10:00:01 host app[7]: password:", "Jan 12 10:00:01 host app[7]:   {}"),
    ("web-1  | Your API token:", "web-1  | {}"),
    ("[2024-01-12 10:00:01] run --password", "[2024-01-12 10:00:02] {}"),
])
def test_a_value_behind_the_prefix_of_its_name_line_is_redacted_and_the_prefix_stays(name_line, value_line):
    value = "Hq3Zt8Kw2Lm9Px4Rv7Ns1Bc6"
    prefix = value_line[:value_line.index("{")]
    text = f"{name_line}\n{value_line.format(value)}\nJan 12 10:00:02 host app[7]: done\n"
    for document in (text, text * 2, text + "\n".join(filler_lines(150, "build")) + "\n"):
        restored = brevora.decompress(brevora.compress(document))
        assert value[:8] not in restored and value[-8:] not in restored
        assert f"{prefix.rstrip()}" in restored.split("\n")[1], restored


@pytest.mark.parametrize("records", [
    [docker_record("password:", 1), docker_record("  {}", 2), docker_record("ready", 3)],
    [docker_record("Your API token:", 1), "", docker_record("{}", 2)],
    ['{"msg":"password:"}', '{"msg":"{}"}'],
    [app_record("info", "run --token", 1), app_record("warn", "{} (expires in 1h)", 2)],
    [app_record("info", "Authorization: Bearer\\r\\n", 1), app_record("debug", "{}\\r\\nnext", 2)],
])
def test_a_value_in_the_record_after_its_name_is_redacted_and_the_records_stay_as_written(records):
    value = "Hq3Zt8Kw2Lm9Px4Rv7Ns1Bc6"
    text = "\n".join(records).replace("{}", value) + "\n"
    marker = "[BEARER]" if "Bearer" in text else "[SEC]"
    for document in (text, text * 2, text * 50, text + "\n".join(filler_lines(150, "build")) + "\n",
                     text.replace("\n", "\r\n")):
        out = brevora.compress(document)
        restored = brevora.decompress(out)
        assert value[:8] not in out and value[-8:] not in out
        # The redacted lines come back with "\n" line ends and the legend of their markers.
        kept = "".join(line for line in restored.splitlines(True) if not line.startswith("[legend]"))
        assert kept == document.replace(value, marker).replace("\r\n", "\n")


@pytest.mark.parametrize("member", ['"pass\\u0077ord": "hunter2value"', '"password": "\\u0068unter2value"',
                                    '"level": {"deeper": {"api_to\\u006ben": "hunter2value", "user": "admin"}}'])
def test_a_json_document_with_escaped_names_or_values_is_redacted_when_decoded(member):
    # As written the escapes hide the secret from the rules; the JSON plugin decodes them.
    records = ",\n".join(f'    {{"id": {i}, "path": "/srv/app/module_{i}/file_{i}.py"}}' for i in range(60))
    for document in ("{" + member + "}", "{\n  " + member + ",\n  \"records\": [\n" + records + "\n  ]\n}\n"):
        out = brevora.compress(document)
        assert "unter2value" not in out
        restored = brevora.decompress(out)
        assert "[SEC]" in restored and "unter2value" not in restored


# Each text at 1/part of its full size, and what of it must not come out.
@pytest.mark.parametrize("name,text,material", [
    ("ten thousand BEGIN lines", lambda part: "-----BEGIN RSA PRIVATE KEY-----\n" * (10000 // part), None),
    ("ten thousand prefixed BEGIN lines",
     lambda part: "".join(f"web-{i}  | -----BEGIN RSA PRIVATE KEY-----\n" for i in range(10000 // part))
     + "web-1  | FAKEprefixedKEY0123456789==\n", "FAKEprefixedKEY"),
    ("a hundred thousand prefixed name lines",
     lambda part: "".join(f"Jan 12 10:00:{i % 60:02} host app[{i}]: password:\n" for i in range(100000 // part)), None),
    ("a BEGIN line and 10 MB of Base64", lambda part: "-----BEGIN PRIVATE KEY-----\n"
     + "".join(f"MIIEFAKEhugeKEY{i:08}abcdefghijklmnopqrstuvwxyz0123456789+/\n" for i in range(170000 // part)),
     "FAKEhugeKEY"),
    ("a hundred thousand JSON records that end with a name",
     lambda part: "".join(docker_record("password:", i % 60) + "\n" for i in range(100000 // part)), None),
    ("a JSON record of 10 MB before its value", lambda part: '{"msg":"' + 'w\\"rd \\\\ ' * (1000000 // part)
     + 'password:"}\n{"msg":"FAKEhugeRECORD0123"}\n', "FAKEhugeRECORD"),
    ("names of folding letters only", lambda part: "\u017f\u212a\u017f: value \u212a\u017f\u212a=value\n" * (20000 // part),
     None),
    ("escaped names 100 deep", lambda part: "{\"level\": " * (100 // part) + '{"pass\\u0077ord": "hunter2value"}'
     + "}" * (100 // part), "hunter2value"),
    ("a hundred thousand empty settings", lambda part: "".join(f"DB_PASSWORD_{i}=\n" for i in range(100000 // part)),
     None),
    ("a hundred thousand records of escaped quotes",
     lambda part: "".join(app_record("debug", 'password: \\"FAKEescQUOTE%06d\\"' % i, i % 60) + "\n"
                          for i in range(100000 // part)), "FAKEescQUOTE"),
    ("many different values on one long line, calls unclosed",
     lambda part: " ".join(f"token=call{i}( password=Type{i}{{x api_key=a.b.c{i} secret=FAKElongLINE{i:06}q "
                           f"value=v{i} name=db_password_{i}" for i in range(100000 // part)) + "\n", "FAKElongLINE"),
    ("a JSON string of 10 MB of escaped quote pairs",
     lambda part: '{"msg":"' + '\\"\\"' * (2500000 // part) + ' password: \\"FAKEpairsVALUE0\\""}\n', "FAKEpairsVALUE"),
])
def test_hostile_key_and_name_inputs_finish_and_leak_nothing(name, text, material):
    def round_trip(document):
        out = brevora.compress(document)
        brevora.decompress(out)
        if material:
            assert material not in out

    assert_grows_linearly(text(4), text(1), round_trip)


# ---- A name and its value on two lines, wherever the pipeline cuts a text ---------------------
# The rules take white space, line ends and blank lines included, between a name, its separator
# and its value, and pair a "value" member with a later sibling "name" member. Each row cuts such
# a pair where the pipeline cuts texts: block references of a repeated name or value line, the
# peel of a short wrapped input, a blank line, the paragraph limit, and the chunks of the
# parallel body.
TWO_LINE_PAIRS = {
    "password, indented value": ("password:", "  {}"),
    "API token prompt": ("Your API token:", "{}"),
    "bearer scheme": ("Authorization: Bearer", "{}"),
    # A "value" member before the sibling "name" member that makes it a secret.
    "YAML env value before its name": ("- value: {}", "  name: API_TOKEN"),
    "JSON env value before its name": ('{"value": "{}",', '"name": "DB_PASSWORD"}'),
}


def two_line_value(i):
    return f"Hq3Zt8Kw{i:04}Lm9Px4Rv7Ns1"


# Found in every piece of 8 characters of every value.
VALUE_PIECE = r"Hq3Zt8Kw|Kw\d|\dLm|Lm9Px4Rv|m9Px4Rv7|9Px4Rv7N|Px4Rv7Ns|x4Rv7Ns1"
assert all(re.search(VALUE_PIECE, value[i:i + 8]) for value in map(two_line_value, (0, 7, 123, 29999))
           for i in range(len(value) - 7))


def pair_lines(pair, i, value=None):
    return [line.replace("{}", two_line_value(i) if value is None else value) for line in TWO_LINE_PAIRS[pair]]


def first_line_and_short_value(pair):
    """The pair's first line, and a value too short to be a secret where the pair takes one."""
    first = TWO_LINE_PAIRS[pair][0]
    return pair_lines(pair, 0, "abcdef") if "{}" in first else [first, "  abcdef"]


TWO_LINE_CUTS = {
    "name line repeated": lambda pair, count: [line for i in range(count) for line in pair_lines(pair, i)],
    "value line repeated": lambda pair, count: pair_lines(pair, 0) * count,
    "input starting with the pair's first line": lambda pair, count: pair_lines(pair, 0) * count
    + first_line_and_short_value(pair),
    "blank line between": lambda pair, count: [line for i in range(count)
                                               for line in (pair_lines(pair, i)[0], "", pair_lines(pair, i)[1])],
    # The pair's first line is the 2000th line of its paragraph.
    "paragraph limit between": lambda pair, count: [""] + [f"step {i} done" for i in range(1999)]
    + [line for i in range(count) for line in pair_lines(pair, i)],
}


def assert_no_value_leaks(document):
    out = brevora.compress(document)
    restored = brevora.decompress(out)
    assert not re.search(VALUE_PIECE, out), "a value left in the record"
    assert not re.search(VALUE_PIECE, restored), "a value left in the restored text"


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("pair", TWO_LINE_PAIRS)
@pytest.mark.parametrize("cut", TWO_LINE_CUTS)
def test_a_value_on_the_line_after_its_name_never_leaves_compress(cut, pair, variant):
    filler = filler_lines(150, "build")
    for count in (2, 50):
        core = TWO_LINE_CUTS[cut](pair, count)
        documents = [core + filler, filler + core]
        if count == 2 and cut != "paragraph limit between":
            documents.append(core)
            assert len("\n".join(core)) < 2048
        for lines in documents:
            assert_no_value_leaks(VARIANTS[variant]("\n".join(lines) + "\n"))
            assert_no_value_leaks(VARIANTS[variant]("\n".join(lines)))


@pytest.mark.parametrize("variant", VARIANTS)
def test_values_on_the_line_after_their_names_never_leave_compress_over_1_mib(variant):
    start = [line for pair in TWO_LINE_PAIRS for cut in TWO_LINE_CUTS for line in TWO_LINE_CUTS[cut](pair, 2)]
    end = [line for pair in TWO_LINE_PAIRS for cut in TWO_LINE_CUTS for line in TWO_LINE_CUTS[cut](pair, 50)]
    document = VARIANTS[variant]("\n".join(start + filler_lines(16000, "build") + end) + "\n")
    assert len(document.encode()) > 1 << 20
    assert_no_value_leaks(document)


def first_chunk_cut(text, threads):
    """Where the parallel body first cuts a text of LF line ends, when its next line is not
    indented."""
    target = min(max(len(text.encode()) // threads, 256 << 10), 5 << 20)
    return text.encode().index(b"\n", target - 1) + 1


def pairs_cut_between(pair, threads, variant):
    """More than 1 MiB of the pair with distinct values, whose first chunk cut on `threads`
    workers falls between the pair's two lines."""
    colour = VARIANTS["coloured" if variant == "coloured" else "as written"]
    body = colour("\n".join(line for i in range(30000) for line in pair_lines(pair, i))) + "\n"
    first = TWO_LINE_PAIRS[pair][0].split("{}")[0]
    for lead in range(60):
        text = colour("x" * lead) + "\n" + body
        before = text.encode()[:first_chunk_cut(text, threads)].decode()
        if strip_colours(before.rstrip("\n").rsplit("\n", 1)[-1]).startswith(first):
            return VARIANTS[variant](text) if variant == "CR LF" else text
    raise AssertionError("no lead puts the cut after the pair's first line")


def strip_colours(line):
    return re.sub(r"\x1b\[[0-9;]*m", "", line)


_CPU_CHILD = """
import json, os, re, sys
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:int(sys.argv[1])])
import brevora
def timeless(out):
    record = json.loads(out)
    del record["metadata"]["processing_time_ms"]
    return record
request = json.load(sys.stdin)
answers = []
for document in request["documents"]:
    out = brevora.compress(document)
    restored = brevora.decompress(out)
    leaked = len(re.findall(request["piece"], out + restored))
    answers.append({"leaked": leaked, "same": timeless(brevora.compress(document)) == timeless(out),
                    "restored": restored if request["restored"] else None})
print(json.dumps(answers))
"""


def compress_on_cpus(cpus, documents, restored=False):
    """What a child process using `cpus` CPUs finds for each document: how many pieces of values
    its record and restored text hold, whether a second call gave the same record (its time
    aside), and, when asked, the restored text."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    request = json.dumps({"documents": documents, "piece": VALUE_PIECE, "restored": restored})
    proc = subprocess.run([sys.executable, "-c", _CPU_CHILD, str(cpus)], input=request, capture_output=True,
                          text=True, env=env, timeout=300)
    assert proc.returncode == 0, proc.stderr
    return json.loads(proc.stdout)


def two_line_log(pairs, size):
    """About `size` bytes of real tool output with `pairs` names whose values stand on the next
    line (one in four after a blank line, one in four twice in a row)."""
    rng = random.Random(53)
    lines = real_lines(rng, size)
    for k, at in enumerate(sorted(rng.sample(range(len(lines)), pairs), reverse=True)):
        name, value = pair_lines(list(TWO_LINE_PAIRS)[k % len(TWO_LINE_PAIRS)], k)
        lines[at:at] = [name, "", value] if k % 4 == 1 else [name, value] * (2 if k % 4 == 2 else 1)
    return "\n".join(lines) + "\n"


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity")
def test_values_after_their_names_stay_redacted_on_every_number_of_cpus():
    # 200 pairs in 3 MiB of real output, and texts whose chunk cut on 2 and 4 workers falls
    # between a name and its value: nothing leaks, and every call gives the same record.
    log = two_line_log(200, 3 << 20)
    for cpus in (1, 2, 4, 8):
        if cpus > len(os.sched_getaffinity(0)):
            continue
        at_cuts = [pairs_cut_between(pair, cpus, variant) for pair in TWO_LINE_PAIRS for variant in VARIANTS
                   if cpus in (2, 4)]
        for answer in compress_on_cpus(cpus, [log] + at_cuts):
            assert (answer["leaked"], answer["same"]) == (0, True), cpus


def lines_cut_on_one_cpu(lines, rng):
    """Real output around `lines`, more than 10 MiB of it, cut by the one-CPU body between the
    first two of `lines`: the first of them holds the first byte of its second chunk's target."""
    target = 5 << 20
    head = "\n".join(real_lines(rng, target - 2000)[:-1]) + "\n"
    head += "x" * (target - len(head.encode()) - len(lines[0]) // 2 - 1) + "\n"
    return head + "\n".join(lines) + "\n" + "\n".join(real_lines(rng, 6 << 20)) + "\n"


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity")
def test_secrets_at_the_chunk_cut_of_one_cpu_stay_redacted():
    # On one CPU a text over 10 MiB is cut into 5 MiB chunks on the calling thread: a name and its
    # value, a value before its sibling name and a private-key block around the first cut keep
    # their values out of the record and the restored text, LF and CR LF, call after call.
    rng = random.Random(61)
    key = ["-----BEGIN RSA PRIVATE KEY-----"] + [two_line_value(i) * 2 for i in range(40)] + \
          ["-----END RSA PRIVATE KEY-----"]
    texts = [lines_cut_on_one_cpu(pair_lines(pair, 7), rng)
             for pair in ("password, indented value", "API token prompt", "JSON env value before its name")]
    texts.append(lines_cut_on_one_cpu(key, rng))
    texts += [text.replace("\n", "\r\n") for text in texts[1:3]]
    for answer in compress_on_cpus(1, texts):
        assert (answer["leaked"], answer["same"]) == (0, True)


# Each text at 1/part of its full size.
@pytest.mark.parametrize("text", [
    lambda part: "password:\n" * (100000 // part),
    lambda part: "Your API token:\n" * (100000 // part),
    lambda part: "Authorization:\n" * (50000 // part) + "Bearer\n" * (50000 // part),
    lambda part: "password:\n" + "\n" * (100000 // part) + "  Hq3Zt8Kw0000Lm9Px4Rv7Ns1\n",
    lambda part: "".join(f"Your API token:\nHq3Zt8Kw{i:06}Lm9Px4\n" for i in range(100000 // part)),
    lambda part: "".join(f"- value: Hq3Zt8Kw{i:06}Lm9Px4\n  a: 1\n  name: API_TOKEN\n" for i in range(100000 // part)),
    lambda part: '{"value": "Hq3Zt8Kw0000Lm9Px4Rv7Ns1",\n' + "".join(f"build step {i} done\n" for i in range(100000 // part))
    + ' "name": "API_TOKEN"\n',
    lambda part: '{"value": "Hq3Zt8Kw0000Lm9Px4Rv7Ns1",' + " " * (1000000 // part) + '\n"name": "API_TOKEN"}\n',
], ids=["names", "prompts", "authorization", "blank lines", "pairs", "values before names", "unclosed object",
        "blanks in an object"])
def test_many_names_without_values_finish_in_linear_time_and_leak_nothing(text):
    def round_trip(document):
        out = brevora.compress(document)
        restored = brevora.decompress(out)
        assert not re.search(VALUE_PIECE, out) and not re.search(VALUE_PIECE, restored)

    assert_grows_linearly(text(4), text(1), round_trip)


def test_real_output_with_pairs_waiting_names_and_unclosed_objects_grows_linearly():
    # 1 and 4 MiB of real output with names, their values, names that wait in vain and lone "{".
    pairs = [TWO_LINE_PAIRS[pair] for pair in TWO_LINE_PAIRS]

    def round_trip(document):
        out = brevora.compress(document)
        restored = brevora.decompress(out)
        assert not re.search(VALUE_PIECE, out) and not re.search(VALUE_PIECE, restored)

    text = lambda part: mixed_output_with_secret_pairs((4 << 20) // part, pairs, two_line_value)
    assert_grows_linearly(text(4), text(1), round_trip)


# ---- Ordinary output that holds the words of secrets comes back as written ---------------------
# Generic types and placeholders that hold a secret's word are no elements, a quote that closes
# the string holding a name opens no value, prose is no .netrc entry, and a name waits only for a
# value alone on its next line. Each snippet stands inside real output of its kind, alone (under
# 2048 bytes), inside the fixture (cut into slices) and followed by 1,000 log lines.
NO_LOSS_SNIPPETS = {
    "Java generic type": ("maven/javac_errors.log", [
        "src/main/java/org/acme/auth/CredentialStore.java:27: error: incompatible types: "
        "java.util.Optional<AccessToken> cannot be converted to AccessToken",
        "        return cache.get(key);",
        "                        ^",
        "[INFO] BUILD FAILURE",
        "src/main/java/org/acme/auth/CredentialStore.java:31: error: cannot find symbol",
    ]),
    "TypeScript generic type": ("nodejs/tsc_pretty.log", [
        "src/auth.ts(12,5): error TS2322: Type 'Promise<TokenResponse>' is not assignable to type 'TokenResponse'.",
        "src/auth.ts(20,9): error TS2554: Expected 1 arguments, but got 2.",
        "Found 2 errors in the same file, starting at: src/auth.ts:12",
    ]),
    "Rust generic type": ("rust_go/rustc_error.log", [
        "error[E0308]: mismatched types",
        "  --> src/auth.rs:14:5",
        "   |",
        "12 | fn tokens(&self) -> Vec<Token> {",
        "   |                     ---------- expected `Vec<Token>` because of return type",
        "14 |     self.cache.get(\"k\")",
        "   |     ^^^^^^^^^^^^^^^^^^^ expected `Vec<Token>`, found `Option<&Vec<Token>>`",
        "error[E0599]: no method named `expose` found for struct `SecretString` in the current scope",
        "error: could not compile `auth` (bin \"auth\") due to 2 previous errors",
    ]),
    "C++ generic type": ("gcc_log/gcc_template_error.log", [
        "src/auth.cpp:9:6: note: candidate: 'void store(std::vector<Token>&)'",
        "    9 | void store(std::vector<Token>& tokens);",
        "      |      ^~~~~",
        "src/auth.cpp:21:1: error: expected ';' before '}' token",
    ]),
    "source files named after secrets": ("gcc_log/gcc_template_error.log", [
        "src/main/java/org/acme/auth/TokenStore.java:27: error: cannot find symbol",
        "internal/auth/api_key.go:14:2: undefined: loadKeys",
        "app/password_reset.py:12: error: Name \"mailer\" is not defined  [name-defined]",
        "src/secret_box.c:3:10: fatal error: sodium.h: No such file or directory",
    ]),
    "help placeholders": ("foreign/deploy_script.log", [
        "usage: login <username> <password>",
        "       deploy --api-key <api_key> [--verbose]",
        "USAGE",
        "  gh secret set <secret-name> [flags]",
        "",
        "FLAGS",
        "  -b, --body string   The value for the secret (reads from standard input if not specified)",
        "EXAMPLES",
        "  $ gh secret set MYSECRET --body \"$ENV_VALUE\"",
        "curl -H \"Authorization: Bearer <token>\" https://api.example.test/v1/items -o items.json --fail",
        "Authorization: Bearer <token>",
        "Host: api.example.test",
        "Accept: */*",
    ]),
}

# The words of the snippets that name secrets, and the words that stand in for them in a text
# that holds no secret's word: both texts must come back alike.
SECRET_WORDS = {"Token": "Tokex", "token": "tokex", "Secret": "Secrat", "secret": "secrat", "password": "passwerd",
                "api_key": "api_kez", "TOKEN": "TOKEX", "SECRET": "SECRAT", "PASSWORD": "PASSWERD",
                "Password": "Passwerd"}


def without_secret_words(text):
    for word, stand_in in SECRET_WORDS.items():
        text = text.replace(word, stand_in)
    return text


def with_secret_words(text):
    for word, stand_in in SECRET_WORDS.items():
        text = text.replace(stand_in, word)
    return text


def log_lines(count):
    return [f"2024-05-01T10:00:{i % 60:02}Z INFO worker {i} served request {i * 7} in {i % 97} ms"
            for i in range(count)] + ["2024-05-01T10:01:00Z ERROR worker 77 crashed: out of memory"]


def no_loss_documents(case):
    fixture, snippet = NO_LOSS_SNIPPETS[case]
    lines = read_fixture(fixture).splitlines()
    while len("\n".join(lines)) < 2048:
        lines = lines * 2
    return {
        "alone": "\n".join(snippet) + "\n",
        "inside its output": "\n".join(lines[:len(lines) // 2] + snippet + lines[len(lines) // 2:]) + "\n",
        "followed by 1000 lines": "\n".join(snippet + log_lines(1000)) + "\n",
        "inside its output and followed by 1000 lines": "\n".join(lines + snippet + log_lines(1000)) + "\n",
    }


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("case", NO_LOSS_SNIPPETS)
def test_generic_types_and_placeholders_lose_no_line(case, variant):
    for where, document in no_loss_documents(case).items():
        text = VARIANTS[variant](document)
        if where == "alone":
            assert len(text.encode()) < 2048
        else:
            assert len(text.encode()) > 2048
        restored = brevora.decompress(brevora.compress(text))
        assert "[SEC]" not in restored and "[legend]" not in restored, where
        # The secret words change nothing: the text without them comes back alike.
        assert restored == with_secret_words(brevora.decompress(brevora.compress(without_secret_words(text)))), where
        if "1000" in where:
            kept = set(strip_colours(line) for line in restored.splitlines())
            assert all(line in kept for line in log_lines(1000)), where


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("element,value", [
    ("<password>FAKExmlPASS0123</password>", "FAKExmlPASS0123"),
    ("<config>\n  <api_token>\n    FAKExmlTOKEN0123\n  </api_token>\n</config>", "FAKExmlTOKEN0123"),
])
def test_an_element_named_after_a_secret_is_still_redacted_beside_generic_types(element, value, variant):
    for document in no_loss_documents("Java generic type").values():
        text = VARIANTS[variant](document + element + "\n")
        out = brevora.compress(text)
        assert value not in out and value not in brevora.decompress(out)


# Lines that hold a secret's word and no secret, each with JSON records among them.
PLAIN_LINES = [
    json.dumps({"msg": "Enter password:", "level": "info"}),
    'echo "Enter password:" && read -s pw && echo "ok done"',
    json.dumps({"ts": "2024-05-01T10:00:00Z", "msg": "Your API token:", "level": "info", "req": 7}),
    '<input placeholder="Password:" type="password" name="pw">',
    'print("token:", "value with blanks")',
    '{"log":"\\u001b[32msecrets are kept\\u001b[0m\\n","stream":"stdout"}',
    "machine learning models",
    "login page",
    "password reset link sent",
    "secretKeyRef:",
    "  name: cart-api-db",
    "  key: password",
    "2015-10-18 18:01:50,353 INFO [main] org.apache.hadoop.mapreduce.v2.app.MRAppMaster: Executing with tokens:",
    "2015-10-18 18:01:50,353 INFO [main] org.apache.hadoop.mapreduce.v2.app.MRAppMaster: Kind: YARN_AM_RM_TOKEN, "
    "Service: , Ident: (appAttemptId { application_id { id: 1 cluster_timestamp: 1445144423722 } attemptId: 1 } "
    "keyId: -127633188)",
    "Enter password:",
    "Login Succeeded",
]


@pytest.mark.parametrize("variant", ["as written", "CR LF", "CR only"])
def test_lines_that_hold_a_secrets_word_and_no_secret_come_back_byte_for_byte(variant):
    block = "\n".join(PLAIN_LINES)
    filler = "\n".join(log_lines(60))
    for document in (block + "\n", f"{filler}\n{block}\n{filler}\n", f"{filler}\n{block}\n" * 700):
        text = VARIANTS[variant](document)
        restored = brevora.decompress(brevora.compress(text))
        assert "[SEC]" not in restored
        lines = restored.splitlines()
        for line in PLAIN_LINES:
            assert line in lines, line
        for line in lines:
            if line.startswith("{"):
                json.loads(line)


@pytest.mark.parametrize("records,kept", [
    (['{"msg":"export API_TOKEN=Hq3Zt8Kw2Lm9\\"; run"}'], ['{"msg":"export API_TOKEN=[SEC]\\"; run"}']),
    (['{"msg":"password:"}', '{"msg":"Hq3Zt8Kw2Lm9\\"quoted"}'], ['{"msg":"password:"}', '{"msg":"[SEC]\\"quoted"}']),
    (['{"msg":"\\u001b[1mpassword: Hq3Zt8Kw2Lm9\\u001b[0m"}'], ['{"msg":"\\u001b[1mpassword: [SEC]\\u001b[0m"}']),
    (['{"log":"password: Hq3Zt8Kw2Lm9\\n","stream":"stdout"}'], ['{"log":"password: [SEC]\\n","stream":"stdout"}']),
    (['{"msg":"export PASSWORD=\\"Hq3Zt8Kw 2Lm9\\""}'], ['{"msg":"export PASSWORD=\\"[SEC]\\""}']),
])
def test_a_redacted_value_keeps_every_byte_of_its_record_around_it(records, kept):
    filler = "\n".join(log_lines(60))
    for document in ("\n".join(records) + "\n", f"{filler}\n" + "\n".join(records) + f"\n{filler}\n"):
        out = brevora.compress(document)
        restored = brevora.decompress(out)
        assert "Hq3Zt8Kw" not in out and "2Lm9" not in restored
        lines = restored.splitlines()
        for line in kept:
            assert line in lines
            json.loads(line)


@pytest.mark.parametrize("lines,secret", [
    (["Your API token:", "Hq3Zt8Kw2Lm9Px4Rv7Ns1"], "Hq3Zt8Kw2Lm9Px4Rv7Ns1"),
    (["web-1  | Your API token:", "web-1  |   Hq3Zt8Kw2Lm9Px4Rv7Ns1  "], "Hq3Zt8Kw2Lm9Px4Rv7Ns1"),
])
def test_a_value_alone_on_the_line_after_its_name_is_still_redacted(lines, secret):
    for variant in VARIANTS.values():
        assert not leaked_cores(variant("\n".join(lines) + "\n"), [secret])


# ---- A value is read in the syntax around its name --------------------------------------------
# Rows whose value "{}" must go while every other byte of their lines comes back as written: in
# escaped quotes inside a JSON record (the next record, with the same member, stays), quoted on
# the line after its name (pretty JSON too), in a .netrc entry without its machine line, in a
# CDATA section, in a URL query, a cookie, a call's arguments, a table cell, before an end tag,
# and in escaped text. Each row is fed alone, twice and among 1,000 lines of real output, with LF,
# CR LF and CR-only line ends, and in a text over 1 MiB on 1 and 4 workers.
VALUE_ROWS = {
    "escaped quotes in a record, then the same member": [
        app_record("debug", 'run: export API_TOKEN=\\"{}\\" && deploy', 1), app_record("info", "deploy started", 2)],
    "escaped quotes after a colon": [app_record("debug", 'password: \\"{}\\"', 1), app_record("info", "deploy started", 2)],
    "escaped quotes of an export": [app_record("debug", 'export API_KEY=\\"{}\\"', 1), app_record("info", "ok", 2)],
    "escaped quotes with blanks": [app_record("debug", 'api_token = \\"{}\\"', 1), app_record("info", "ok", 2)],
    "escaped quotes of a compose list": [app_record("debug", '- POSTGRES_PASSWORD=\\"{}\\"', 1),
                                         app_record("debug", "- POSTGRES_USER=app", 2)],
    "escaped quotes in the next record": [docker_record("Your API token:", 1), docker_record('\\"{}\\"', 2)],
    "pretty JSON, value on the next line": ["{", '  "user": "bob",', '  "password":', '    "{}",', '  "host": "db"', "}"],
    "double quotes on the next line": ["password:", '"{}"'],
    "single quotes on the next line": ["Your API token:", "'{}'"],
    "indented quotes on the next line": ["client_secret =", '    "{}"'],
    "quoted key on the next line": ["api_key:", '"{}"'],
    "quoted password after a prompt": ["Enter password:", '  "{}"'],
    "netrc login and password": ["login deploy", "password {}"],
    "netrc default entry": ["default", "  login deploy", "  password {}"],
    "CDATA element": ["<password><![CDATA[{}]]></password>"],
    "URL query": ["GET /cb?token={}&state=af0&code=abc HTTP/1.1"],
    "cookie": ["Set-Cookie: session_token={}; Path=/; HttpOnly"],
    "call arguments": ["connect(host=db, password={})"],
    "table cell": ["<td>password: {}</td><td>ok</td>"],
    "end tags after a prompt": ["<entry><message>Your API token:", "{}</message></entry>"],
    "padded value before an end tag": ["<a>password:", "{}=</a>"],
    "bytes repr": ["b'GET / HTTP/1.1\\r\\nX-Api-Key: {}\\r\\nAccept: */*\\r\\n'"],
    "escaped form body": ["body='password={}\\nremember=1\\n'"],
    # A "value" member paired with its "name" member: bare to white space, quoted to the quote.
    "env entry with a comment": ["env:", "- name: DB_PASSWORD", "  value: {} # rotated monthly", "- name: DB_HOST",
                                 "  value: db"],
    "env list after a brace nothing closes": ["int string_length(const char *text, int limit) {", "- name: DB_PASSWORD",
                                              "  value: {}", "- name: DB_HOST", "  value: db"],
    "env value before its name, with a comment": ["- value: {} # set by ops", "  name: API_TOKEN"],
    "logfmt name and value": ["level=info name=password value={} status=ok"],
    "JSON name and value": ['{"name":"password","value":"{}"}'],
    "bare attributes": ["<input name=password value={} type=text>"],
}

# Rows that hold a secret's name and no secret, which come back as the same text without the
# names of secrets does: empty settings before settings, options and markers of their own,
# source positions of files named after a secret, and JSON literals.
NO_VALUE_ROWS = {
    ".env template": ["DB_PASSWORD=", "DB_NAME=app", "API_SECRET=", "API_URL=https://api.example.test/v1",
                      "SESSION_TOKEN=", "SESSION_TTL=3600", "SMTP_PASSWORD=", "SMTP_HOST=mail.example.test"],
    "exported settings": ["export DB_PASSWORD=", "export DB_HOST=db"],
    "spaced setting": ["password =", "host=db.example.test"],
    "properties": ["spring.datasource.password=", "spring.datasource.url=jdbc:postgresql://db:5432/app"],
    "option after an option": ["mysql --user app --password", "--host=db"],
    "document marker": ["password:", "---"],
    "rust location": ["error[E0308]: mismatched types", "  --> src/tokenizer.rs:14:5"],
    "TypeScript location": ["src/auth/tokenService.ts:12:5 - error TS2339: Property 'refresh' does not exist on type 'Session'."],
    "Java frame": ["java.lang.IllegalStateException: cache closed", "\tat com.acme.TokenCache.load(TokenCache.java:41)"],
    "Node.js frame": ["    at parse (/app/src/tokenizer.js:88:14)"],
    "gcc note": ["src/token.c: In function 'parse_token':", "src/token.c:12:5: error: 'len' undeclared"],
    "CMake location": ["CMake Error at cmake/FindSecretStore.cmake:23 (message):"],
    "test method": ["PasswordPolicyTest.rejectsShortPasswords:27 expected:<true> but was:<false>"],
    "Ruby frame": ["/home/ci/app/secrets.rb:12:in `load': no such file (Errno::ENOENT)"],
    "Android frame": ["03-17 16:13:38.811  1702  2395 D WindowManager: at AppWindowToken.destroySurfaces:374"],
    "usage record": ['{"usage":{"prompt_tokens":812,"completion_tokens":133,"total_tokens":945}}'],
    "null password": ['{"password": null}'],
    "true token": ['{"token": true}'],
    "token limit": ['{"model": "m1", "max_tokens": 1024}'],
    "minimum length": ["password_min_length: 12"],
    # Words for no value, labels and objects of a type, as loghub's and MariaDB's logs write them.
    "MariaDB access denied": ["2026-12-12  8:35:07 3 [Warning] Access denied for user 'nobody'@'localhost' "
                              "(using password: YES)"],
    "Python dict of None": ["settings {'password': None, 'token': None}"],
    "Android window token": ["03-17 16:13:38.811  1702  2395 D WindowManager: printFreezingDisplayLogsopening app "
                             "wtoken = AppWindowToken{9f4ef63 token=Token{a64f992 ActivityRecord{de9231d u0 "
                             "com.tencent.qt.qtl/.activity.info.NewsDetailXmlActivity t761}}}, allDrawn= false"],
    "Android binder proxy": ["03-17 16:13:45.466  1702 17632 W ActivityManager: Bad activity token: "
                             "android.os.BinderProxy@2bd79ce"],
    "Hadoop container token": ["2015-10-18 18:04:10,002 INFO [RMCommunicator Allocator] RMContainerAllocator: "
                               "Priority: 20, Token: Token { kind: ContainerToken, service: 172.22.149.145:28345 }, ]"],
    # Source code that reads or computes a secret names none.
    "tokenizer code": ["def tokenize(text):", "    tokens = text.split()", "    token = self.tokenizer.encode(prompt, "
                       "max_tokens=1024)", "    return tokens"],
    "password check": ["if password == confirm_password:", "    save(user)"],
    "settings read from the environment": ["password=os.environ['DB_PASSWORD']", 'client_secret=getenv("CLIENT_SECRET")',
                                           "token: process.env.TOKEN,", "api_key = settings.API_KEY"],
    "member read in code": ["        token = self.token"],
    "token lifetime": ["auth_token_ttl: 3600s"],
    "macOS event stream": ["Jul  7 10:38:23 calvisitor-10-105-162-178 UserEventAgent[258]: Could not get event name "
                           "for stream/token: com.apple.xpc.activity/4505: 132: Request for stale data"],
}

LINE_ENDS = {"LF": "\n", "CR LF": "\r\n", "CR only": "\r"}


def row_lines(row, i):
    return [line.replace("{}", two_line_value(i)) for line in row]


def sec_lines(line):
    """A line of a row as restored: its value, with the Base64 padding a row may write after it
    ("{}="), becomes the marker."""
    return line.replace("{}=", "[SEC]").replace("{}", "[SEC]")


def real_output(count, seed=11):
    return real_lines(random.Random(seed), count * 60)[:count]


def syntax_documents(rows):
    """The rows alone, twice as written, twice with a value each, and among 1,000 lines of real
    output."""
    lines = [row_lines(rows, 0), row_lines(rows, 0) * 2, row_lines(rows, 0) + row_lines(rows, 1)]
    real = real_output(1000)
    lines.append(real[:500] + row_lines(rows, 2) + real[500:])
    return lines


def assert_records_parse(restored, rows):
    """Every line of the rows that is a JSON record parses as restored, and so does a document of
    several lines that the rows make."""
    kept = set(restored.splitlines())
    for line in rows:
        if line.startswith("{") and line.endswith("}") and line in kept:
            json.loads(line)
    if len(rows) > 1 and rows[0] == "{" and rows[-1] == "}":
        document = "\n".join(rows)
        assert document in restored.replace("\r\n", "\n")
        json.loads(document)


@pytest.mark.parametrize("line_end", LINE_ENDS)
@pytest.mark.parametrize("row", VALUE_ROWS)
def test_a_value_read_in_its_syntax_goes_and_the_rest_of_its_lines_stays(row, line_end):
    for lines in syntax_documents(VALUE_ROWS[row]):
        text = LINE_ENDS[line_end].join(lines) + LINE_ENDS[line_end]
        out = brevora.compress(text)
        restored = brevora.decompress(out)
        assert not re.search(VALUE_PIECE, out + strings_of(json.loads(out)) + restored), "a value left"
        expected = [sec_lines(line) for line in VALUE_ROWS[row]]
        kept = restored.splitlines()
        for line in expected:
            assert line in kept, (line, restored[:600])
        assert_records_parse(restored, expected)


@pytest.mark.parametrize("line_end", LINE_ENDS)
@pytest.mark.parametrize("row", NO_VALUE_ROWS)
def test_the_name_of_a_secret_without_a_value_eats_nothing(row, line_end):
    for lines in syntax_documents(NO_VALUE_ROWS[row]):
        text = LINE_ENDS[line_end].join(lines) + LINE_ENDS[line_end]
        restored = brevora.decompress(brevora.compress(text))
        assert "[SEC]" not in restored and "[legend]" not in restored
        assert restored == with_secret_words(brevora.decompress(brevora.compress(without_secret_words(text))))
        if len(lines) == len(NO_VALUE_ROWS[row]):
            # Alone, each line comes back as written unless another plugin rewrites it.
            assert_records_parse(restored, lines)


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="needs CPU affinity")
def test_values_read_in_their_syntax_over_1_mib_on_1_and_4_workers():
    rng = random.Random(29)
    lines = real_lines(rng, 1 << 20)
    rows = [row for rows in (VALUE_ROWS, NO_VALUE_ROWS) for row in rows.values()]
    for k, at in enumerate(sorted(rng.sample(range(len(lines)), 2 * len(rows)), reverse=True)):
        lines[at:at] = row_lines(rows[k % len(rows)], k)
    expected = {sec_lines(line) for row in VALUE_ROWS.values() for line in row}
    for line_end in LINE_ENDS.values():
        text = line_end.join(lines) + line_end
        assert len(text.encode()) > 1 << 20
        for cpus in (1, 4):
            if cpus > len(os.sched_getaffinity(0)):
                continue
            (answer,) = compress_on_cpus(cpus, [text], restored=True)
            assert (answer["leaked"], answer["same"]) == (0, True), cpus
            kept = answer["restored"].splitlines()
            assert expected <= set(kept), (cpus, sorted(expected - set(kept))[:3])
            # Beside the legend of a slice with three markers or more, only the rows' lines hold one.
            assert all(line in expected for line in kept if "[SEC]" in line and not line.startswith("[legend]")), cpus


# Documents whose value stands on the line after its name (or a line apart in a multi-line string)
# and that a plugin writes in its own layout: the value goes wherever it lands, and the document
# is kept as the plugin writes it.
RELAID_DOCUMENTS = {
    "TOML multi-line string": 'title = "service"\n[db]\nhost = "db"\npassword = """\n{}"""\nuser = "app"\n',
    "TOML literal multi-line string": "title = 'service'\n[db]\nhost = 'db'\npassword = '''\n{}'''\nuser = 'app'\n",
    "pretty XML": "<config>\n  <password>\n    {}\n  </password>\n  <host>db</host>\n</config>\n",
    "JUnit message": '<?xml version="1.0"?>\n<testsuites>\n  <testsuite name="api" tests="2" failures="1">\n'
                     '    <testcase name="login" classname="auth">\n'
                     '      <failure message="rejected password:\n        {}\n      ">AssertionError</failure>\n'
                     '    </testcase>\n    <testcase name="logout" classname="auth"/>\n  </testsuite>\n</testsuites>\n',
    "YAML plain scalar": "name: service\nreplicas: 3\ndb:\n  host: db\n  password:\n    {}\n  user: app\n",
}


@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
@pytest.mark.parametrize("document", RELAID_DOCUMENTS)
def test_a_value_that_a_plugin_lays_next_to_its_name_goes(document, line_end):
    text = RELAID_DOCUMENTS[document].format(two_line_value(0)).replace("\n", line_end)
    filler = "".join(line + line_end for line in real_output(1000))
    for whole in (text, filler + line_end + text, text + line_end + filler):
        out = brevora.compress(whole)
        restored = brevora.decompress(out)
        assert not re.search(VALUE_PIECE, out + strings_of(json.loads(out)) + restored)
        assert "[SEC]" in restored
        assert "user" in restored or "logout" in restored or "host" in restored


@pytest.mark.parametrize("line_end", LINE_ENDS)
def test_fifty_adjacent_records_of_escaped_quote_values_lose_their_values_alone(line_end):
    # Each record's value stands in escaped quotes, and the record after it has the same member: no
    # value is paired with the next record, every value goes and every other byte stays.
    records = []
    for i in range(50):
        records.append(app_record("debug", 'run: export API_TOKEN=\\"%s\\" && deploy' % two_line_value(i), i % 60))
        records.append(app_record("info", "deploy %d started" % i, i % 60))
    expected = [record.replace(two_line_value(i // 2), "[SEC]") for i, record in enumerate(records)]
    end = LINE_ENDS[line_end]
    for text in (end.join(records) + end, end.join(real_output(500) + records + real_output(500, 7))):
        out = brevora.compress(text)
        restored = brevora.decompress(out)
        assert not re.search(VALUE_PIECE, out + strings_of(json.loads(out)) + restored)
        kept = restored.splitlines()
        for line in expected:
            assert line in kept, line
            json.loads(line)
