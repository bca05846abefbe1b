"""No piece of a secret leaves compress, whatever real output surrounds it: random texts made of the
lines of the fixtures, with secrets of every kind of the redaction rules embedded in the forms that
users feed them (terminal escapes glued to them, log prefixes before cut keys, JSON inside JSON,
repeated lines, coloured or with CR LF line ends), under 2048 bytes, cut into slices, and over
1 MiB (cut into chunks)."""
import json
import string
from functools import lru_cache

import pytest
from hypothesis import HealthCheck, Phase, assume, given, settings, strategies as st

from support import DATA_DIR
import brevora
from test_privacy import leaked_cores, strings_of

SKIPPED_SUFFIXES = {".bin", ".md", ".sh", ".gz", ".png"}


@lru_cache(maxsize=1)
def fixture_lines():
    """The lines of the fixtures that are text, at most 300 characters long."""
    lines = []
    for path in sorted(DATA_DIR.rglob("*")):
        if not path.is_file() or path.suffix in SKIPPED_SUFFIXES:
            continue
        text = path.read_bytes().decode("utf-8", errors="replace")
        lines.extend(line for line in text.splitlines() if 0 < len(line) <= 300)
    return lines


@lru_cache(maxsize=1)
def short_fixture_lines():
    """The fixture lines of at most 80 characters, for texts under 2048 bytes."""
    return [line for line in fixture_lines() if len(line) <= 80]


ALNUM = string.ascii_letters + string.digits
values = st.text(ALNUM, min_size=14, max_size=24).map(lambda v: "Zq" + v)
upper = st.text(string.ascii_uppercase + string.digits, min_size=16, max_size=16)
base64_lines = st.text(ALNUM + "+/", min_size=64, max_size=64)
# Key lines of a test key or of a key wrapped narrower: 8 to 70 characters, with or without digits.
short_key_lines = st.one_of(st.text(ALNUM + "+/", min_size=8, max_size=70),
                            st.text(string.ascii_letters, min_size=8, max_size=70))


def escaped(text):
    """The text written inside a JSON string."""
    return json.dumps(text)[1:-1]


# Each form: the lines it writes and the secrets in them, from a drawn value (and a second one).
FORMS = {
    "assignment": lambda v, w: ([f"password: {v}"], [v]),
    "quoted blanks": lambda v, w: ([f'client_secret = "{v} {w}"'], [v, w]),
    "option": lambda v, w: ([f"deploy --token {v} --verbose"], [v]),
    "bearer": lambda v, w: ([f"Authorization: Bearer {v}"], [v]),
    "TOML bearer": lambda v, w: ([f'Authorization = "Bearer {v}"'], [v]),
    "URL password": lambda v, w: ([f"git clone https://deploy:{v}@git.example.test/repo.git"], [v]),
    "URL password with @": lambda v, w: ([f"REDIS=rediss://:{v}@{w}@cache:6380/0"], [v, w]),
    "netrc": lambda v, w: ([f"machine api.example.test login deploy password {v}"], [v]),
    "netrc lines": lambda v, w: (["machine api.example.test", "  login deploy", f"  password {v}"], [v]),
    "XML element": lambda v, w: ([f"<config><api_token>{v}</api_token></config>"], [v]),
    "form field": lambda v, w: ([f'<input name="password" value="{v}">'], [v]),
    "ECS env": lambda v, w: ([f'{{"name":"DB_PASSWORD","value":"{v}"}}'], [v]),
    "escape glued": lambda v, w: ([f"api_key=\x1b[32m{v}\x1b[0mOK"], [v]),
    "escape cut short": lambda v, w: ([f"\x1b[94api_key: {v}"], [v]),
    "escaped option": lambda v, w: ([f"run \x1b--secret {v}"], [v]),
    "JSON in JSON": lambda v, w: (['{"level":"info","msg":"' + escaped(json.dumps({"user": "bob", "password": v})) + '"}'],
                                  [v]),
    "escaped name": lambda v, w: ([f'{{"pass\\u0077ord": "{v}"}}'], [v]),
}


@st.composite
def secrets(draw, two_lines=False):
    """The lines of one secret in a drawn form, and the secrets that must not leave compress."""
    kinds = ["form", "key id", "token", "prefixed key", "encrypted key"] + (["two lines"] if two_lines else [])
    kind = draw(st.sampled_from(kinds))
    if kind == "form":
        return FORMS[draw(st.sampled_from(sorted(FORMS)))](draw(values), draw(values))
    if kind == "key id":
        key_id = "AKIA" + draw(upper)
        glue = draw(st.sampled_from(["", "\x1b[0mOK", "[0mok"]))
        return [f"aws key id {key_id}{glue}"], [key_id]
    if kind == "token":
        token = "ghp_" + draw(values) + draw(values)
        return [f"push with {token}"], [token]
    if kind == "prefixed key":
        prefix = draw(st.sampled_from(["web-1  | ", "Jan 12 10:00:01 host app[7]: ", "2024-01-12T10:00:01.5Z "]))
        body = draw(st.lists(st.one_of(base64_lines, short_key_lines), min_size=1, max_size=4))
        lines = [f"{prefix}-----BEGIN RSA PRIVATE KEY-----"] + [prefix + line for line in body]
        return lines, body
    if kind == "encrypted key":
        body = draw(st.lists(base64_lines, min_size=1, max_size=3))
        lines = ["-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED",
                 "DEK-Info: AES-128-CBC,0123456789ABCDEF0123456789ABCDEF", "", *body, "-----END RSA PRIVATE KEY-----"]
        return lines, body
    name = draw(st.sampled_from(["password:", "Your API token:", "Authorization: Bearer", "- name: API_TOKEN"]))
    value = draw(values)
    return [name, f"  value: {value}" if name.startswith("- name") else f"  {value}"], [value]


VARIANTS = {
    "as written": lambda text: text,
    "CR LF": lambda text: text.replace("\n", "\r\n"),
    "CR only": lambda text: text.replace("\n", "\r"),
    "coloured": lambda text: "\n".join(f"\x1b[2m{line}\x1b[0m" if line else line for line in text.split("\n")),
}


@st.composite
def documents(draw, size, two_lines=False):
    """A text of fixture lines around secrets, and the secrets in it. `size`: "short" (under
    2048 bytes), "sliced" or "chunked" (over 1 MiB)."""
    lines_of = fixture_lines() if size != "short" else short_fixture_lines()
    count = draw(st.integers(*{"short": (0, 6), "sliced": (60, 400), "chunked": (60, 400)}[size]))
    start = draw(st.integers(0, len(lines_of) - 1))
    blocks = [[lines_of[(start + i * 7) % len(lines_of)]] for i in range(count)]
    if size == "chunked":
        blocks = blocks * ((1 << 20) // max(1, sum(len(block[0]) + 1 for block in blocks)) + 2)
    host = "\n".join(block[0] for block in blocks)
    found = []
    for _ in range(draw(st.integers(1, 2 if size == "short" else 4))):
        written, held = draw(secrets(two_lines))
        repeats = draw(st.sampled_from([1, 2, 50] if size != "short" else [1, 2]))
        place = {"start": 0, "end": len(blocks), "middle": len(blocks) // 2}[draw(st.sampled_from(["start", "end", "middle"]))]
        blocks[place:place] = [written] * repeats
        found.extend(held)
    # A drawn secret that the fixture lines hold as well (a key line "undefined" beside gcc's
    # `undefined_function`) is no secret of this text alone.
    assume(not any(secret in host for secret in found))
    lines = [line for block in blocks for line in block]
    text = VARIANTS[draw(st.sampled_from(sorted(VARIANTS)))]("\n".join(lines) + draw(st.sampled_from(["\n", ""])))
    return text, found


SETTINGS = dict(deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large,
                                                     HealthCheck.filter_too_much])


@settings(max_examples=60, **SETTINGS)
@given(documents("short"))
def test_no_secret_core_leaves_compress_in_a_short_text(document):
    text, found = document
    assume(len(text.encode()) < 2048)
    assert not leaked_cores(text, found)


@settings(max_examples=40, **SETTINGS)
@given(documents("sliced"))
def test_no_secret_core_leaves_compress_in_a_sliced_text(document):
    assert not leaked_cores(*document)


@settings(max_examples=3, **SETTINGS)
@given(documents("chunked"))
def test_no_secret_core_leaves_compress_in_a_text_over_1_mib(document):
    text, found = document
    assert len(text.encode()) > 1 << 20
    assert not leaked_cores(text, found)


@settings(max_examples=40, phases=[Phase.explicit, Phase.reuse, Phase.generate], **SETTINGS)
@given(documents("sliced", two_lines=True))
def test_no_core_of_a_value_after_its_name_leaves_compress(document):
    assert not leaked_cores(*document)


# ---- A value read in the syntax around its name -------------------------------------------------
# A secret's name and value in one of the syntaxes users feed, among random neighbours: the value
# is in neither the record nor the restored text, and every other byte comes back as written.
SECRET_NAMES = ["password", "api_key", "API_TOKEN", "client_secret", "db_password", "X-Api-Key", "auth_token",
                "secret"]
# Values as secrets are written: letters, digits and "-.~+/", perhaps Base64's padding.
syntax_values = st.builds(lambda head, body, pad: "Zq" + head + body + pad, st.text(ALNUM, min_size=2, max_size=6),
                          st.text(ALNUM + "-.~+/", min_size=6, max_size=20), st.sampled_from(["", "=", "=="]))
words = st.text(string.ascii_lowercase, min_size=1, max_size=8)

# Each syntax: the lines that hold the name `n`, the value `v` and a word `w` after it.
SYNTAXES = {
    "JSON string": lambda n, v, w: [json.dumps({"level": "info", "msg": f"{n}={v} {w}", "pid": 7})],
    "JSON string after a colon": lambda n, v, w: [json.dumps({"msg": f"{n}: {v}", "stream": w})],
    "nested JSON string": lambda n, v, w: [json.dumps({"level": w, "msg": json.dumps({n: v, "n": 1})})],
    "nested JSON string, escaped quotes": lambda n, v, w: [json.dumps({"msg": f'run: export {n}="{v}" && {w}'})],
    "double quotes": lambda n, v, w: [f'{n} = "{v}" # {w}'],
    "single quotes": lambda n, v, w: [f"{n}: '{v}', {w}"],
    "URL query": lambda n, v, w: [f"GET /cb?{n}={v}&state={w}#top HTTP/1.1"],
    "URL query after others": lambda n, v, w: [f"GET /cb?state={w}&{n}={v}&code=1 HTTP/1.1"],
    "cookie": lambda n, v, w: [f"Set-Cookie: {n}={v}; Path=/{w}; HttpOnly"],
    "cookie among others": lambda n, v, w: [f"Cookie: theme={w}; {n}={v}; lang=en"],
    "call argument": lambda n, v, w: [f"connect(host={w}, {n}={v}, port=5432)"],
    "last call argument": lambda n, v, w: [f"{w}({n}={v})"],
    "table cell": lambda n, v, w: [f"<td>{n}: {v}</td><td>{w}</td>"],
    "element": lambda n, v, w: [f"<{n}>{v}</{n}><{w}/>"],
    "CDATA element": lambda n, v, w: [f"<{n}><![CDATA[{v}]]></{n}>"],
    "bytes repr": lambda n, v, w: [f"b'POST /{w} HTTP/1.1\\r\\n{n}: {v}\\r\\nAccept: */*\\r\\n'"],
    "next line": lambda n, v, w: [f"{n}:", f"  {v}"],
    "quoted next line": lambda n, v, w: [f"{n} =", f'"{v}"'],
    "end tags after the next line": lambda n, v, w: [f"<{w}>{n}:", f"{v}</{w}>"],
    "next JSON record": lambda n, v, w: [json.dumps({"log": f"{n}:\n", "stream": "stdout"}),
                                         json.dumps({"log": f"  {v}\n", "stream": w})],
    "quoted in the next JSON record": lambda n, v, w: [json.dumps({"msg": f"{n}:", "pid": 7}),
                                                       json.dumps({"msg": f'"{v}"', "pid": len(w)})],
}


@settings(max_examples=400, **SETTINGS)
@given(st.sampled_from(sorted(SYNTAXES)), st.sampled_from(SECRET_NAMES), syntax_values, words,
       st.lists(words.map(lambda w: f"{w} step {len(w)} done"), max_size=8),
       st.lists(st.sampled_from(short_fixture_lines()), max_size=4), st.sampled_from(["\n", "\r\n"]))
def test_a_value_in_any_syntax_goes_and_every_other_byte_stays(syntax, name, value, word, plain, real, line_end):
    assume(not any(part in value for part in ("eyJ", "AKIA", "ASIA")))
    neighbours = plain + real
    assume(not any(name in line or value in line for line in neighbours))
    lines = SYNTAXES[syntax](name, value, word)
    at = len(neighbours) // 2
    text = line_end.join(neighbours[:at] + lines + neighbours[at:]) + line_end
    out = brevora.compress(text)
    restored = brevora.decompress(out)
    assert value not in out and value not in strings_of(json.loads(out)) and value not in restored
    # Lines of real output may be taken apart by their own plugins (an envelope unwrapped, a CI
    # log summed up); beside plain lines, every byte but the value's comes back as written.
    if not real:
        expected = [line.replace(value, "[SEC]") for line in lines]
        assert restored == "\n".join(neighbours[:at] + expected + neighbours[at:]) + "\n"
