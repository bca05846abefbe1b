"""No secret that the redaction rules know leaves compress: alone, in a build log, on repeated
lines, or in a short CI log or syslog document."""
import json

import pytest

import brevora
from support import read_fixture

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
