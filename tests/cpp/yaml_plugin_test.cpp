#include "plugins/yaml_plugin/yaml_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/yaml/yaml_reader.hpp"
#include "core/utils/yaml/yaml_writer.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::ClaimCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::repeated_lines;

YamlValue str(std::string text) { return YamlValue(std::move(text)); }
YamlValue u64(std::uint64_t value) { return YamlValue(JsonNumber{JsonNumber::Kind::U64, value, 0, 0.0}); }

// The document after the "$YAML|" line, read back.
YamlValue summary_of(const std::string& output) {
    EXPECT_TRUE(output.starts_with(kYamlHeader)) << output;
    std::optional<YamlValue> value = parse_yaml(std::string_view(output).substr(kYamlHeader.size()));
    EXPECT_TRUE(value.has_value()) << output;
    return value ? std::move(*value) : YamlValue();
}

std::string key_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "key" + std::to_string(i) + ": value\n";
    return text;
}

TEST(YamlPlugin, ClaimsFourYamlLinesOfTwentyWhenTheTextParses) {
    const YamlPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {key_lines(1) + "ports:\n  - 8080\n", false},
        {key_lines(2) + "ports:\n  - 8080\n", true},
        {key_lines(4), false},                          // a mapping of scalars alone: a tool's lines as much
        {key_lines(3) + "- item\n", false},              // a sequence item after a mapping: not YAML
        {"- a\n- b\n- c\n- d\n", true},
        {"top:\n  inner: 1\n  other: 2\n  third: 3\n", true},  // indented keys count
        {"a.b: 1\nc.d: 2\ne.f: 3\ng: 4\n", false},            // dotted keys do not
        {"\"a\": 1\n\"b\": 2\n\"c\": 3\nd: 4\n", false},      // nor quoted ones
        {std::string(20, '\n') + key_lines(2) + "ports:\n  - 8080\n", false},  // only the first 20 lines count
        {key_lines(25) + "}{ not yaml: [\n", false},
        {key_lines(2) + "---\n" + key_lines(2), false},       // two documents
        {"a: &a [x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
         "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
         "e: [*d, *d, *d, *d, *d, *d, *d, *d, *d]\n",
         false},                                              // an alias bomb is not YAML
    };
    for (const ClaimCase& c : cases) {
        const auto [matches, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matches, c.matches) << c.text;
        EXPECT_EQ(confidence, 0.85f);
    }
}

// Lines count only in YAML's own forms, and the document must be a mapping or a sequence: a
// listing, a log or prose that happens to parse as one plain scalar is no YAML.
TEST(YamlPlugin, CountsOnlyYamlsOwnLineFormsAndNeedsACollection) {
    const YamlPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {"$ svn log -l 1\n------------------------------------------------------------------------\n"
         "r13 | dev | 2024-05-02 20:03:53 +0000 (Thu, 02 May 2024) | 1 line\n\nStock service change 12\n"
         "------------------------------------------------------------------------\n", false},
        {"-rw-r--r-- 1 root root 2306 2024-05-01 10:00 a.py\n-rw-r--r-- 1 root root 12 2024-05-01 10:00 b.py\n"
         "-rw-r--r-- 1 root root 99 2024-05-01 10:00 c.py\n-rwxr-xr-x 1 root root 1 2024-05-01 10:00 d.sh\n", false},
        {"failures:\n    tests::average_of_nothing\n    tests::rounding\nerror:test failed\nnote:see above\n"
         "url:http://x\n", false},
        {"--verbose\n--quiet\n--jobs 4\n--keep-going\n", false},
        {"|\n  - one\n  - two\n  key: three\n  four: 4\n", false},  // one literal block scalar
        {"-\n- a\n-\t b\n- c\n", true},
        {"---\nname: orders\nreplicas: 3\nports:\n  - 8080\n", true},
        {"url: http://x\nuser:\nhost:\tdb\nports:\n  - 5432\n", true},
        {"a:b\nc:d\ne:f\ng:h\ni: j\n", false},
    };
    for (const ClaimCase& c : cases) EXPECT_EQ(plugin.can_handle(make_slice(c.text)).first, c.matches) << c.text;
}

constexpr std::string_view kJestOverDate =
    "Tests:       1 failed, 3 passed, 4 total\nSnapshots:   0 total\nTime:        1.78 s\n"
    "Date:   Tue Apr 9 14:22:00 2024 +0000\n";

// Whole documents of data claim; a slice that begins inside a structure or ends before a value
// (its rest lies in another slice), and a list of prose that happens to parse, do not.
TEST(YamlPlugin, ClaimsOnlyWholeDocumentsOfData) {
    const YamlPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {read_fixture("yaml/kubectl_deployment.yaml"), true},
        {read_fixture("yaml/github_workflow.yml"), true},
        // A compose file (ansible's community.zabbix collection), cut short.
        {"---\nversion: '3.7'\nservices:\n  zabbix-db:\n    image: postgres:13\n    environment:\n"
         "      POSTGRES_DB: \"zabbix\"\n  zabbix-server:\n    image: zabbix/zabbix-server-pgsql:latest\n"
         "    depends_on:\n      - \"zabbix-db\"\n    ports:\n      - \"10051:10051\"\n", true},
        // A pipeline (ansible's azure.azcollection), cut short.
        {"trigger:\n  batch: true\n  branches:\n    include:\n    - \"dev\"\n\npool:\n  name: pool-ubuntu-2004\n\n"
         "steps:\n- task: UsePythonVersion@0\n  displayName: 'Use Python 3.9'\n  inputs:\n    versionSpec: 3.9\n", true},
        {"openapi: 3.0.3\ninfo:\n  title: Orders\n  version: 1.4.2\npaths:\n  /orders/{id}:\n    get:\n"
         "      operationId: getOrder\n      parameters:\n        - name: id\n          in: path\n"
         "          required: true\n          schema:\n            type: string\n      responses:\n"
         "        '404':\n          description: No order with this id.\n", true},
        // One document of a "---" stream, as the blank lines between documents cut it.
        {"---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: app\ndata:\n  LOG_LEVEL: debug\n", true},
        // Ansible tasks: items of several keys, the first a one-word name.
        {"- name: Install the web server\n  apt:\n    name: nginx\n- name: Start the web server and enable it\n"
         "  service:\n    name: nginx\n    state: started\n", true},
        {"- python3-yaml\n- python3-jinja2 >= 3.0\n- netaddr\n- ansible-core 2.14 (stable)\n", true},
        {"replicas: 3\nimage: web:1.2\nports:\n  - 8080\nlabels: {}  # none yet\n# end of the values\n", true},

        // A docstring's block inside a Python module, cut at its blank lines.
        {"    Args:\n        msg: the raw text of the record.\n        level: the level it was logged at.\n"
         "        source: the module that wrote it.\n", false},
        // The diagnostics of a failed node:test case, cut where actual's value begins.
        {"  duration_ms: 4.141359\n  failureType: 'testCodeFailure'\n  code: 'ERR_ASSERTION'\n"
         "  name: 'AssertionError'\n  expected: 2\n  actual:\n", false},
        {"code: ERR_ASSERTION\nname: AssertionError\nexpected: 2\nactual:\n\n", false},
        {"code: ERR_ASSERTION\nname: AssertionError\nexpected: 2\nactual:   # the value follows\n", false},
        {"code: ERR_ASSERTION\nname: AssertionError\nexpected: 2\nstack: |-\n", false},
        {"steps:\n  - run: make\n  - run: make test\n  - name:\n", false},
        {"- a\n- b\n- c\n- >\n", false},
        {"- a\n- b\n- c\n-\n", false},
        // The numbered frames of a Rust backtrace are no keys.
        {"stack backtrace:\n   0: __rustc::rust_begin_unwind\n             at /rustc/5980/library/std/src/panicking.rs:689:5\n"
         "   1: core::panicking::panic_fmt\n             at /rustc/5980/library/core/src/panicking.rs:80:14\n"
         "   2: core::result::unwrap_failed\n             at /rustc/5980/library/core/src/result.rs:1867:5\n"
         "   3: bt::parse_cents\n             at ./src/main.rs:1:51\n", false},
        // Markdown lists and changelogs.
        {"### Fixed\n- Fix the crash when the config file is empty\n- Handle tabs in keys correctly\n"
         "- ERROR: dropped support for Python 3.7\n- Speed up the parser by caching its tokens\n", false},
        {"Bugfixes:\n - docs: Adjust the definition of pkgid to match the status quo\n"
         " - Store sender command-line in transaction database again\n - Fix documentation of package-install policy\n"
         " - pk-client: Fix default value of cache-age\n", false},
        {"- apt: call the correct command for simulate-install-files\n- aptcc: fix unknown progress when a download is slow\n"
         "- pisi: detect when a reboot is required\n- alpm: fix incorrect handling of hookdirs\n", false},
        // A changelog fragment is YAML, but a list of prose all the same (ansible's netapp.ontap).
        {"minor_changes:\n  - na_ontap_lun - ignore small increase (lower than provisioned) in total_size.\n"
         "bugfixes:\n  - na_ontap_lun - SAN application is not supported on 9.6.\n  - na_ontap_volume - fix the size check.\n",
         false},
        // A help text's listings, aligned with blanks before the colons (az repos --help).
        {"Subgroups:\n    import : Manage Git repositories import.\n    policy : Manage branch policy.\n"
         "    pr     : Manage pull requests.\n    ref    : Manage Git references.\n", false},
        {"Commands:\n    create : Create a Git repository in a team project.\n    list   : List Git repositories.\n"
         "    show   : Get the details of a Git repository.\n    update : Update the Git repository.\n", false},
        // One key written so among others is a document all the same.
        {"name: web\nimage : web:1.2\nreplicas: 3\nports:\n  - 8080\n", true},
        // A tool's summary and a commit's header, their values padded into a column: Jest's counts
        // over a git log's Date line, a header of git log --format=fuller.
        {std::string(kJestOverDate), false},
        {"Author:     Dev Example <dev@example.com>\nAuthorDate: Tue Apr 9 14:22:00 2024 +0000\n"
         "Commit:     Dev Example <dev@example.com>\nCommitDate: Tue Apr 9 14:22:00 2024 +0000\nMerge:      1a2b3c4 5d6e7f8\n",
         false},
        // The header lines of a pytest run over a git log's Date line.
        {"configfile: setup.cfg\ntestpaths: tests\nplugins: hypothesis-6.155.2, benchmark-5.2.3\n"
         "Date:   Tue Apr 9 14:22:00 2024 +0000\n", false},
        {"Tests:       1 failed\nSnapshots:   0 total\nTime:        1.78 s\nsteps:\n  - run: make\n", false},
        {"image: web:1.2\nreplicas: 3\nport: 8080\nref: !Ref WebPort\n", true},
        // A value or two aligned by hand, or after a tab, leave a document one all the same.
        {"name: web\nimage:    web:1.2\nreplicas: 3\nports:\n  - 8080\n", true},
        {"name:\tweb\nimage:\tweb:1.2\nreplicas: 3\nports:   # none yet\n  - 8080\n", true},
    };
    for (const ClaimCase& c : cases) EXPECT_EQ(plugin.can_handle(make_slice(c.text)).first, c.matches) << c.text;
    // What is not claimed is not rewritten either, should it reach compress another way: its lines
    // keep their blanks.
    for (const std::string& part : {std::string("code: ERR_ASSERTION\nname: AssertionError\nexpected: 2\nactual:\n"),
                                    std::string(kJestOverDate)}) {
        EXPECT_EQ(compress_to_text(plugin, part), part);
    }
}

// Beyond the first 50 items, the items that name an error stay in their places; each run of items
// left out is counted by its own line.
TEST(YamlPlugin, KeepsTheItemsThatNameAnErrorBeyondTheLimit) {
    const YamlPlugin plugin;
    YamlValue::Sequence items;
    for (int i = 0; i < 61; ++i) items.push_back(str("release note " + std::to_string(i)));
    items[54] = str("ERROR: dropped support for Python 3.7");
    items[57] = YamlValue(YamlValue::Mapping{{str("job"), str("deploy")}, {str("status"), str("failed")}});
    const YamlValue got = plugin.summarise_structured_value(YamlValue(items), nullptr, 0);
    YamlValue::Sequence expected(items.begin(), items.begin() + 50);
    expected.push_back(str("... 4 more elements truncated ..."));
    expected.push_back(items[54]);
    expected.push_back(str("... 2 more elements truncated ..."));
    expected.push_back(items[57]);
    expected.push_back(str("... 3 more elements truncated ..."));
    EXPECT_EQ(got, YamlValue(expected));
}

TEST(YamlPlugin, CutsLongSequencesAndDeepNesting) {
    const YamlPlugin plugin;
    auto sequence = [](int n) {
        YamlValue::Sequence items;
        for (int i = 0; i < n; ++i) items.push_back(u64(static_cast<std::uint64_t>(i)));
        return YamlValue(std::move(items));
    };
    const YamlValue fifty_one = plugin.summarise_structured_value(sequence(51), nullptr, 0);
    ASSERT_EQ(fifty_one.as_sequence().size(), 51u);
    EXPECT_EQ(fifty_one.as_sequence()[49], u64(49));
    EXPECT_EQ(fifty_one.as_sequence()[50], str("... 1 more elements truncated ..."));
    EXPECT_EQ(plugin.summarise_structured_value(sequence(50), nullptr, 0), sequence(50));

    YamlValue deep = str("bottom");
    for (int i = 0; i < 25; ++i) deep = YamlValue(YamlValue::Mapping{{str("k"), deep}});
    const YamlValue* node = nullptr;
    const YamlValue cut = plugin.summarise_structured_value(deep, nullptr, 0);
    node = &cut;
    for (int depth = 0; depth <= 20; ++depth) {
        ASSERT_EQ(node->type(), YamlValue::Type::Mapping) << depth;
        node = &node->as_mapping()[0].second;
    }
    EXPECT_EQ(*node, str(std::string(kYamlDepthMarker)));
}

TEST(YamlPlugin, RegistersStringKeysAndLongStrings) {
    const YamlPlugin plugin;
    DictionaryManager manager;
    const std::string s100 = "/srv/application/" + std::string(83, 'a');
    const std::string s101 = "/srv/application/" + std::string(84, 'b');
    const YamlValue value(YamlValue::Mapping{
        {str("twelve_bytes"), str(s100)},
        {str("short"), str(s101)},
        {u64(8080), str("port")},
        {YamlValue::tagged("!k", str("short")), str("replaces the earlier value in its place")},
        {str("tagged"), YamlValue::tagged("!Ref", str(s101))},  // tagged values are kept whole
    });
    const YamlValue got = plugin.summarise_structured_value(value, &manager, 0);
    const YamlValue::Mapping& entries = got.as_mapping();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[0].first.as_string().starts_with("$M"));
    EXPECT_EQ(entries[0].second, str(s100));
    EXPECT_EQ(entries[1].first, str("short"));
    EXPECT_EQ(entries[1].second, str("replaces the earlier value in its place"));
    EXPECT_EQ(entries[2].first, u64(8080));
    EXPECT_EQ(entries[3].second, YamlValue::tagged("!Ref", str(s101)));

    const YamlValue long_string = plugin.summarise_structured_value(str(s101), &manager, 0);
    EXPECT_TRUE(long_string.as_string().starts_with("$P")) << long_string.as_string();
    // Without a manager only the tags of string keys go.
    const YamlValue plain = plugin.summarise_structured_value(value, nullptr, 0);
    EXPECT_EQ(plain.as_mapping()[0], (std::pair{str("twelve_bytes"), str(s100)}));
}

TEST(YamlPlugin, CompressesBehindTheHeaderAndRestores) {
    const YamlPlugin plugin;
    DictionaryManager manager;
    std::string input = "# deployment\napiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n"
                        "  labels:\n    app.kubernetes.io/name: web\nspec:\n  replicas: 3\n  ports:\n";
    for (int i = 0; i < 60; ++i) input += "    - containerPort: " + std::to_string(8000 + i) + "\n";
    const std::string out = compress_to_text(plugin, input, &manager);
    const YamlValue summary = summary_of(out);
    const YamlValue& ports = summary.as_mapping()[3].second.as_mapping()[1].second;
    EXPECT_EQ(ports.as_sequence().size(), 51u);
    EXPECT_EQ(out.find("app.kubernetes.io/name"), std::string::npos);

    const std::string restored = plugin.decompress(out, export_dictionary(manager));
    const std::optional<YamlValue> back = parse_yaml(restored);
    ASSERT_TRUE(back.has_value()) << restored;
    EXPECT_EQ(back->as_mapping()[2].second.as_mapping()[1].second,
              YamlValue(YamlValue::Mapping{{str("app.kubernetes.io/name"), str("web")}}));

    EXPECT_EQ(compress_to_text(plugin, "a: 1\nb: 2\nc: 3\nd: 4\n"), "a: 1\nb: 2\nc: 3\nd: 4\n");  // no gain
    const std::string not_yaml = key_lines(5) + "- broken\n";
    EXPECT_EQ(compress_to_text(plugin, not_yaml), not_yaml);
}

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(YamlPlugin, DecompressTakesTheHeaderLineOffEveryLine) {
    const YamlPlugin plugin;
    Dictionary dictionary;
    dictionary.macros["$M1"] = "a_long_key";
    dictionary.paths["$P1"] = "/etc/service";
    const std::vector<TextCase> cases = {
        {"$YAML|\n", ""},
        {"$YAML|\n$M1: $P1/conf\n", "a_long_key: /etc/service/conf\n"},
        {"first\n$YAML|\nk: v\n$YAML|\n$M1: 2\n", "first\nk: v\na_long_key: 2\n"},
        {"$YAML|", "$YAML|"},
        {"$YAML|k: v\n", "$YAML|k: v\n"},
        {"$M1 without a header\n", "$M1 without a header\n"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(plugin.decompress(c.input, dictionary), c.expected) << c.input;
}

TEST(YamlPlugin, NormalizesIntoTheWritersLayout) {
    const YamlPlugin plugin;
    EXPECT_EQ(plugin.normalize("{b: [1,   2], a: x}"), "b:\n- 1\n- 2\na: x\n");
    EXPECT_EQ(plugin.normalize("a: [\n"), "a: [\n");
    EXPECT_EQ(plugin.chain_plugins(), std::vector<std::string_view>{"smart_path"});
}

// Texts that look like YAML without being a document of data stay as they are, in linear time.
TEST(YamlHostileInput, LargeInputsStayLinearAndUnrewritten) {
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        std::string keys;  // a mapping cut after every key
        for (std::size_t i = 0; i < scale(100000); ++i) keys += "key_" + std::to_string(i) + ":\n";
        std::string line;  // one 10 MB line of many different items and every word the claim looks for
        for (int i = 0; line.size() < scale(10'000'000); ++i) line += "- key_" + std::to_string(i) + ": |- --- actual: ";
        return {
            {"only item markers", repeated_lines("- ", scale(100000))},
            {"keys without values", keys},
            {"one long line", line},
        };
    };
    const YamlPlugin plugin;
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        EXPECT_FALSE(plugin.can_handle(make_slice(text)).first);
        EXPECT_EQ(compress_to_text(plugin, text), text);
    });
}

}  // namespace
}  // namespace brevora
