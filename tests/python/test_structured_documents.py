"""Structured documents end to end: JSON, JSON lines and go test streams, YAML, TOML, XML,
Markdown, JUnit and SARIF fixtures through compress and decompress."""
import json
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture

ERROR_WORDS = re.compile(r"error|fatal|panic", re.IGNORECASE)


def error_lines(text):
    return [line.strip() for line in text.splitlines() if ERROR_WORDS.search(line)]


def test_pretty_json_becomes_one_line_with_sorted_keys():
    text = read_fixture("json/jq_pretty.json")
    result = compress_and_restore(text)
    assert result.compressed.startswith("$JSON|{") and result.compressed.endswith("}\n")
    assert result.compressed.count("\n") == 1
    members = json.loads(result.compressed[len("$JSON|"):])
    assert list(members) == sorted(members)
    assert "$JSON|" not in result.restored
    assert json.loads(result.restored) == json.loads(text)


def test_go_test_stream_becomes_a_package_summary():
    text = read_fixture("ndjson/go_test.jsonl")
    result = compress_and_restore(text)
    assert not result.compressed.startswith("$JSON|")
    lines = result.compressed.splitlines()
    assert lines[0] == "go test -json"
    assert "PKG: example.com/calc | 4 tests, 2 passed, 1 failed, 1 skipped" in result.restored
    assert "  \u2717 TestDiv (0.00s)" in lines
    assert "  \u2713 TestSlow (1.10s)" in lines
    assert lines[-1] == "SUMMARY: 1 packages, 4 tests, 2 passed, 1 failed, 1 skipped"
    failing = {json.loads(line)["Test"] for line in text.splitlines()
               if json.loads(line)["Action"] == "fail" and "Test" in json.loads(line)}
    assert all(f"\u2717 {name}" in result.restored for name in failing)


def test_json_lines_keep_their_first_and_last_five_and_the_error_line():
    text = read_fixture("ndjson/jq_compact.jsonl")
    lines = text.splitlines()
    assert len(lines) == 12
    result = compress_and_restore(text)
    got = result.compressed.splitlines()
    assert got[:5] == lines[:5]
    # The only error record stays in its place; the truncation line counts the one record left out.
    assert [got[5]] == error_lines(text) == [lines[5]]
    assert got[6] == "... 1 lines truncated ..."
    assert got[7:] == lines[7:]
    assert result.restored.rstrip("\n") == result.compressed.rstrip("\n")


def test_text_that_looks_like_a_reference_survives_the_plugins_restoring():
    # "$P1x" is text: restoring must not read "$P1" out of it, though the dictionary holds $P1.
    text = "/home/a $P1x /project-alpha/a"
    result = compress_and_restore(text)
    assert "$P1" in result.record["dictionary"]["paths"]
    assert result.restored == text


def test_a_log_line_keeps_the_words_around_its_json_payload():
    text = 'took 3ms {"status": "ok", "code": 200} done\n'
    result = compress_and_restore(text)
    assert result.compressed == text
    assert result.restored == text


def test_two_json_documents_restore_without_their_headers():
    first = read_fixture("json/jq_pretty.json")
    second = json.dumps({"build": {"id": 4711, "status": "failed", "stages": ["lint", "test"]}}, indent=2)
    text = "deploy\n\n" + first + "\n" + "step two " * 200 + "\n\n" + second + "\n\nend\n"
    assert len(text) >= 2048  # cut into slices
    result = compress_and_restore(text)
    assert result.compressed.count("$JSON|") == 2
    assert "$JSON|" not in result.restored
    assert '{"build":{"id":4711,"stages":["lint","test"],"status":"failed"}}\n' in result.restored


# Routing case: the eslint SARIF log reads as Node.js output to the classifier, so the nodejs
# plugin, preferred for it, claims it before the artifact summary plugin (whose records of this
# log its C++ tests check). Nothing in it is a Node.js tool report: the log stays as it is, the
# directory of its file URIs written as a reference.
def test_eslint_sarif_log_takes_the_nodejs_form():
    text = read_fixture("artifact_summary/eslint.sarif")
    result = compress_and_restore(text)
    assert result.compressed == text.replace("file:///home/dev/web/src/", "file:/$P1/")
    assert result.record["dictionary"]["paths"] == {"$P1": "//home/dev/web/src"}
    assert result.restored == text
    assert error_lines(text) and all(line in result.restored for line in error_lines(text))


@pytest.mark.parametrize("name, records", [
    ("gtest_report.xml", ["JUNIT|SUMMARY|suites=1 tests=2 failures=1", "!JUNIT|FAIL|suite=Clamp test=Clamp::CutsValuesAbove"]),
    # A report that names pytest is a report all the same, not pytest's output.
    ("pytest_junit.xml", ["JUNIT|SUMMARY|suites=1 tests=4 failures=1 errors=1 skipped=1 time=0.024s",
                          "!JUNIT|FAIL|suite=pytest test=test_cart::test_discount ",
                          "!JUNIT|ERROR|suite=pytest test=test_cart::test_checkout "]),
])
def test_reports_become_records(name, records):
    result = compress_and_restore(read_fixture("artifact_summary/" + name))
    for record in records:
        assert any(line.startswith(record) for line in result.compressed.splitlines()), record


def test_yaml_document_becomes_a_summary_behind_its_header():
    text = read_fixture("yaml/yamllint_default.yaml")
    result = compress_and_restore(text)
    assert result.compressed.startswith("$YAML|\n")
    assert len(result.compressed) < len(text)
    assert "$YAML|" not in result.restored
    assert "comments-indentation:" in result.restored and "new-line-at-end-of-file: enable" in result.restored


# A workflow that runs pytest is YAML, not a pytest run: it comes back with every key and value.
def test_a_workflow_that_runs_pytest_is_yaml():
    text = read_fixture("yaml/github_workflow.yml")
    result = compress_and_restore(text)
    assert result.compressed.startswith("$YAML|\n") and "PYTEST:" not in result.compressed
    restored = [line.strip() for line in result.restored.splitlines()]
    for line in ("run: pytest -q --junitxml=reports/junit.xml", "path: reports/junit.xml", "LOG_LEVEL: debug"):
        assert line in restored, line


def test_toml_is_rewritten_behind_its_header():
    text = read_fixture("toml_ini/Cargo.toml")
    result = compress_and_restore(text)
    assert result.compressed.startswith("$TOML|\n[package]\n")
    assert "AUTOMATICALLY GENERATED" not in result.compressed
    assert "$TOML|" not in result.restored
    assert "name = 'itoa'" in result.restored


def test_markdown_without_comments_is_kept():
    text = read_fixture("markdown/go_readme.md")
    result = compress_and_restore(text)
    assert result.compressed == text
    assert result.restored == text


# What the summarised fixtures keep of their error lines: the failures' messages, not the XML or
# JSON around them. Every other fixture keeps its error lines whole.
SUMMARY_SIGNALS = {
    "pytest_junit.xml": ["AssertionError: 10% off should give 91", "ConnectionError: database unreachable at db:5432"],
    "gtest_report.xml": ["!JUNIT|FAIL|suite=Clamp test=Clamp::CutsValuesAbove"],
}


@pytest.mark.parametrize("area", ["json", "ndjson", "yaml", "toml_ini", "xml_html", "markdown", "artifact_summary"])
def test_every_fixture_keeps_its_error_lines(area):
    for path in fixture_files(area):
        text = path.read_text()
        restored = compress_and_restore(text).restored
        if path.name in SUMMARY_SIGNALS:
            for signal in SUMMARY_SIGNALS[path.name]:
                assert signal in restored, (path.name, signal)
        else:
            for line in error_lines(text):
                assert line in restored, (path.name, line)


# Fixtures that another plugin wins by the registered confidences (a CTest report's attribute
# lines make it look like INI) or that stay text (an INI file, a SARIF log cut into slices, a
# JUnit report whose first line, which its summary keeps, holds the XML up to the first
# failure's text): they come back byte for byte.
@pytest.mark.parametrize("fixture", [
    "yaml/kubectl_deployment.yaml", "toml_ini/settings.ini", "artifact_summary/ctest_junit.xml",
    "artifact_summary/clang_analyzer.sarif", "artifact_summary/pytest_junit_oneline.xml",
])
def test_fixtures_left_as_text_come_back_whole(fixture):
    text = read_fixture(fixture)
    assert compress_and_restore(text).restored == text


# A POM and an HTML page reach the XML and HTML plugin, whose paths are not their main content:
# they come back with every tag and text; only the indentation between block tags goes.
MARKUP_FIXTURES_RESTORED = {
    "xml_html/pom.xml": (
        '<?xml version="1.0" encoding="UTF-8"?><project xmlns="http://maven.apache.org/POM/4.0.0" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 '
        'http://maven.apache.org/maven-v4_0_0.xsd"><modelVersion>4.0.0</modelVersion>'
        "<groupId>org.codehaus.plexus</groupId><artifactId>plexus-cipher</artifactId><version>2.0</version>"
        "<packaging>jar</packaging><name>Plexus Cipher: encryption/decryption Component</name><properties>"
        "<javaVersion>7</javaVersion><sisuVersion>0.3.4</sisuVersion>"
        "<project.build.outputTimestamp>2021-09-08T19:26:12Z</project.build.outputTimestamp>"
        "<debian.hasPackageVersion/>"
        "<debian.javax.inject.javax.inject.originalVersion>1</debian.javax.inject.javax.inject.originalVersion>"
        "<debian.junit.junit.originalVersion>4.13.2</debian.junit.junit.originalVersion>"
        "<debian.org.eclipse.sisu.org.eclipse.sisu.inject.originalVersion>0.3.4"
        "</debian.org.eclipse.sisu.org.eclipse.sisu.inject.originalVersion>"
        "<debian.originalVersion>2.0</debian.originalVersion><debian.package>libplexus-cipher-java</debian.package>"
        "</properties><dependencies><dependency><groupId>javax.inject</groupId><artifactId>javax.inject</artifactId>"
        "<version>debian</version></dependency><dependency><groupId>org.eclipse.sisu</groupId>"
        "<artifactId>org.eclipse.sisu.inject</artifactId><version>debian</version><scope>provided</scope>"
        "</dependency></dependencies></project>"
    ),
    "xml_html/nginx_index.html": (
        "<!DOCTYPE html><html><head><title>Welcome to nginx!</title><style>\n"
        "html { color-scheme: light dark; }\n"
        "body { width: 35em; margin: 0 auto;\n"
        "font-family: Tahoma, Verdana, Arial, sans-serif; }\n"
        "</style></head><body><h1>Welcome to nginx!</h1>"
        "<p>If you see this page, the nginx web server is successfully installed and\n"
        "working. Further configuration is required.</p><p>For online documentation and support please refer to\n"
        '<a href="http://nginx.org/">nginx.org</a>.<br/>\n'
        "Commercial support is available at\n"
        '<a href="http://nginx.com/">nginx.com</a>.</p><p><em>Thank you for using nginx.</em></p></body></html>\n'
    ),
}


@pytest.mark.parametrize("fixture", sorted(MARKUP_FIXTURES_RESTORED))
def test_markup_fixtures_come_back_without_the_indentation_between_tags(fixture):
    text = read_fixture(fixture)
    assert compress_and_restore(text).restored.strip() == MARKUP_FIXTURES_RESTORED[fixture].strip()


@pytest.mark.parametrize("end", ["\n", "\r\n"])
def test_a_collection_listing_after_a_page_keeps_its_lines(end):
    """pytest --co lists its nodes as tags, one to a line, markup in the test ids included: after an
    HTML page they come back as written, while the page loses its indentation between tags."""
    listing = read_fixture("pytest/pytest_collect_only.log")
    text = (read_fixture("xml_html/nginx_index.html") + "\n" + listing).replace("\n", end)
    restored = compress_and_restore(text).restored.replace("\r\n", "\n").split("\n")
    nodes = [line for line in listing.splitlines() if line.lstrip().startswith("<")]
    assert len(nodes) == 10
    assert [line for line in nodes if line not in restored] == []
    assert "<head><title>Welcome to nginx!</title>" in "\n".join(restored)


# Markup documents on many lines and on one line (as the XML and HTML plugin writes them), once and
# repeated above 2048 bytes: an end tag's name is never a path reference ("</modelVersion>" stays,
# no "<$P1>"), nor is a word inside a tag. The SVG and the table hold end tags long enough to be
# registered as paths.
SVG_BADGE = ('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="20"><defs>'
             '<linearGradient id="b" x2="0" y2="100%"><stop offset="0" stop-color="#bbb"/><stop offset="1"/>'
             '</linearGradient><clipPath id="a"><rect width="120" height="20" rx="3" fill="#fff"/></clipPath></defs>'
             '<g clip-path="url(#a)"><path fill="#555" d="M0 0h47v20H0z"/></g>'
             '<text x="60" y="14">build passing</text></svg>\n')
HTML_TABLE = ("<table>\n<caption>Test files</caption>\n<colgroup><col span=\"2\"></colgroup>\n"
              "<thead><tr><th>file</th><th>result</th></tr></thead>\n<tbody>\n"
              + "".join(f"<tr><td><code>src/test/java/com/shop/Case{i}Test.java</code></td><td>passed</td></tr>\n"
                        for i in range(12))
              + "</tbody>\n</table>\n")
MARKUP_DOCUMENTS = {
    "POM": read_fixture("xml_html/pom.xml"),
    "POM of commons": read_fixture("routing/pom.xml"),
    "JUnit report": read_fixture("routing/junit.xml"),
    "svn info": read_fixture("vcs/svn/info_xml.txt"),
    "SVG": SVG_BADGE,
    "HTML table": HTML_TABLE,
}


@pytest.mark.parametrize("copies", [1, 3])
@pytest.mark.parametrize("layout", ["as written", "on one line"])
@pytest.mark.parametrize("document", MARKUP_DOCUMENTS)
def test_an_end_tag_is_no_path_reference(document, layout, copies):
    text = MARKUP_DOCUMENTS[document]
    if layout == "on one line":
        text = re.sub(r">\s+<", "><", text.strip()) + "\n"
    result = compress_and_restore(text * copies)
    assert not re.search(r"<\$P\d", result.compressed), document
    names = set(re.findall(r"</([^\s>]+)>", text))
    paths = result.record["dictionary"]["paths"].values()
    assert not [path for path in paths if path.lstrip("/") in names], document
    assert result.restored.replace("\r\n", "\n").count("</") == (text * copies).count("</")


def test_a_path_of_element_text_may_still_be_a_reference():
    module = ("<module><sourceDirectory>/home/builder/shop/api/src/main/java</sourceDirectory>"
              "<testSourceDirectory>/home/builder/shop/api/src/test/java</testSourceDirectory></module>")
    text = "<project><modules>" + module * 40 + "</modules></project>\n"
    result = compress_and_restore(text)
    assert "/home/builder/shop/api/src/main" in result.record["dictionary"]["paths"].values()
    assert result.restored == text


# The white space beside an inline element is a blank of the text, a no-break or em space is text
# wherever it stands, and preformatted content keeps its lines: a test report page, whole and above
# 2048 bytes (cut into paragraph slices), LF and CR LF.
REPORT_ROW = ("<tr>\n  <td><code>tests/test_{n}.py</code> <code>test_case_{n}</code></td>\n"
              "  <td><em>failed</em> <strong>{n}</strong></td>\n"
              "  <td>\u00a0</td>\n  <td><b>{n}</b>\u2003<i>s</i></td>\n</tr>\n")
REPORT_PRE = ("<pre>\n$ make\n$ make <b>install</b>\n\n  <i>error:</i> cannot create /usr/local/bin\n</pre>\n"
              "<p>Run <code>make</code>\n<code>install</code> again as root.</p>\n")


@pytest.mark.parametrize("rows", [2, 40])
@pytest.mark.parametrize("end", ["\n", "\r\n"])
def test_html_keeps_the_blanks_of_its_text_and_its_preformatted_lines(rows, end):
    body = "".join(REPORT_ROW.format(n=n) for n in range(rows))
    text = ("<html>\n<body>\n<table>\n" + body + "</table>\n" + REPORT_PRE + "</body>\n</html>\n").replace("\n", end)
    restored = compress_and_restore(text).restored.replace("\r\n", "\n")
    for n in range(rows):
        assert f"<code>tests/test_{n}.py</code> <code>test_case_{n}</code>" in restored
        assert f"<em>failed</em> <strong>{n}</strong>" in restored
        assert re.search(rf"<td>\u00a0</td>\s*<td><b>{n}</b>\u2003<i>s</i></td>", restored)
    assert "<pre>\n$ make\n$ make <b>install</b>\n\n  <i>error:</i> cannot create /usr/local/bin\n</pre>" in restored
    assert "<p>Run <code>make</code>\n<code>install</code> again as root.</p>" in restored


def alias_bomb():
    lines = ['a: &a ["lol", "lol", "lol", "lol", "lol", "lol", "lol", "lol", "lol"]']
    for name, previous in zip("bcdefghi", "abcdefgh"):
        lines.append(f"{name}: &{name} [" + ", ".join([f"*{previous}"] * 9) + "]")
    return "\n".join(lines) + "\n"


def entity_bomb():
    entities = '<!ENTITY lol "lol">' + "".join(
        f'<!ENTITY lol{i} "' + f"&lol{i - 1 if i > 1 else ''};" * 10 + '">' for i in range(1, 10))
    return (f'<?xml version="1.0"?>\n<!DOCTYPE lolz [{entities}]>\n'
            '<testsuite name="s"><testcase name="t"><failure>&lol9;</failure></testcase></testsuite>\n')


@pytest.mark.parametrize("text", [
    "[" * 10000 + "]" * 10000,
    '{"a":' * 10000 + "1" + "}" * 10000,
    alias_bomb(),
    "- " * 10000 + "x\n",
    "k:\n" + "".join(" " * i + "k:\n" for i in range(1, 300)),
    entity_bomb(),
    "<a>" * 10000 + "</a>" * 10000,
    "<root>\n  <!-- never closed\n  <a></a>\n" * 3,
    "<root>\n  <![CDATA[ never closed\n  <a></a>\n" * 3,
    '<testsuite time="nan">\n<testcase name="a" time="inf"><failure/></testcase>\n'
    '<testcase name="b" time="NaN"><error/></testcase>\n</testsuite>\n',
    "a = 1\nb = 2\nc = " + "[" * 300 + "]" * 300 + "\n",
    "{}\n" * 100000,
], ids=["json_deep_arrays", "json_deep_objects", "yaml_alias_bomb", "yaml_deep_sequences", "yaml_deep_mappings",
        "xml_entity_bomb", "xml_deep_elements", "xml_unclosed_comment", "xml_unclosed_cdata", "junit_nan_inf_times",
        "toml_too_deep", "json_lines_100000"])
def test_hostile_documents_compress_and_restore(text):
    result = compress_and_restore(text)
    assert "lollollol" not in result.compressed and "lollollol" not in result.restored
    assert len(result.restored) <= 2 * len(text)


def test_json_lines_of_which_half_name_a_path_keep_every_line():
    # The path pass takes them, and their paths are too short for references.
    text = "".join(json.dumps({"ts": i, "msg": "request handled", "path": "/api/items"}) + "\n" for i in range(20))
    assert compress_and_restore(text).restored == text


@pytest.mark.parametrize("end", ["\n", "\r\n"])
def test_a_failed_record_in_the_middle_of_json_lines_stays_in_its_place(end):
    records = [json.dumps({"id": i, "job": "backup", "status": "ok", "bytes": 1000 * i}, separators=(",", ":"))
               for i in range(1, 13)]
    records[6] = '{"id":7,"job":"backup","status":"failed: disk full"}'
    text = end.join(records) + end
    got = compress_and_restore(text).restored.replace("\r\n", "\n").splitlines()
    assert got == records[:5] + ["... 1 lines truncated ...", records[6]] + records[7:]


# Slices of other texts that parse as YAML stay as they are: a docstring block of "name: text" lines,
# a Markdown changelog (its error bullet included), the diagnostics of a failed node:test case. Each
# text is above 2048 bytes, so it is cut into paragraph slices, and read with LF and CR LF ends.
def python_module():
    functions = "".join(
        f'def handler_{n}(msg, level, source):\n    """Route record {n} to its sink.\n\n    Args:\n'
        f"        msg: the raw text of record {n}.\n        level: the level it was logged at.\n"
        f"        source: the module that wrote it.\n        sink: where it goes, by default stderr.\n\n"
        f'    Returns:\n        True when the record was written.\n    """\n    return write(msg)\n\n\n'
        for n in range(8))
    return "import logging\n\n\n" + functions


def markdown_changelog():
    bullets = [f"- Speed up the parser of section {n} by caching its tokens" for n in range(61)]
    bullets[54] = "- ERROR: dropped support for Python 3.7"
    return "# Changelog\n\n## 2.0.0\n\n" + "\n".join(bullets) + "\n"


def node_test_report():
    cases = "".join(
        f"# Subtest: retries {n}\nnot ok {n + 1} - retries {n}\n  ---\n  duration_ms: 2.29{n}\n"
        f"  location: '/srv/app/test/retry.test.mjs:{n + 3}:1'\n  failureType: 'testCodeFailure'\n"
        f"  error: |-\n    Expected values to be strictly deep-equal:\n    \n    {n} !== 3\n    \n"
        f"  code: 'ERR_ASSERTION'\n  name: 'AssertionError'\n  expected:\n    retries: 3\n  actual:\n\n"
        f"    retries: {n}\n  operator: 'deepStrictEqual'\n  ...\n"
        for n in range(8))
    return "TAP version 13\n" + cases + "1..8\n# tests 8\n# pass 0\n# fail 8\n"


@pytest.mark.parametrize("make", [python_module, markdown_changelog, node_test_report])
@pytest.mark.parametrize("end", ["\n", "\r\n"])
def test_parts_of_other_texts_are_no_yaml_documents(make, end):
    text = make().replace("\n", end)
    assert len(text) > 2048
    result = compress_and_restore(text)
    assert "$YAML|" not in result.compressed
    restored = result.restored.replace("\r\n", "\n")
    for line in make().splitlines():
        assert line in restored, line
