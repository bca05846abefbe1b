// Framework and language detection files: the reader, pattern matching and the
// loader of the configuration root.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "test_support.hpp"
#include "core/text_slicer/config_loader/feature_pattern.hpp"
#include "core/text_slicer/config_loader/framework_config_file.hpp"
#include "core/text_slicer/config_loader/framework_config_loader.hpp"
#include "core/text_slicer/slice_type.hpp"
#include "core/utils/json/json_error.hpp"

namespace brevora {
namespace {

namespace fs = std::filesystem;
using testing_support::CurrentDirGuard;
using testing_support::EventRecorder;
using testing_support::RecordedEvent;
using testing_support::TempDir;

// The loader words its events in the interface language, which the first message of
// the process fixes: make it English before any test runs.
const bool kEnglishMessages = ::setenv("ORVANTE_LOCALE", "en", 1) == 0;

// Events about single files and directories carry this target.
constexpr std::string_view kLoaderTarget = "brevora::core::text_slicer::config_loader";
// Events of framework_config_summary, which reports on a whole load, carry this one.
constexpr std::string_view kSlicerTarget = "brevora::core::text_slicer::methods";

// Gives the message without its position, so the table of rejected files need not count columns.
// Text that parses yields "(accepted)", which no expected message equals, and an exception of
// another type escapes and fails the test.
std::string parse_error(std::string_view text) {
    try {
        parse_framework_config_json(text);
    } catch (const JsonError& err) {
        return err.message();
    }
    return "(accepted)";
}

// A file with the given rules array.
std::string with_rules(std::string_view rules) {
    // The rules text is pasted in unchecked, so a case may pass something other than a well-formed
    // array. The members before it are valid, which leaves the rules as the one possible source of
    // an error.
    return R"({"name": "n", "slice_type": "Line", "priority": 1, "rules": )" + std::string(rules) + "}";
}

// The brackets balance, so such a text can be refused for its depth but not for its syntax.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(SliceType, NamesRoundTrip) {
    // The name table and the enum must stay in step: the loop below casts each index to a kind, so
    // a name inserted at a different place than its enumerator breaks both directions. The count
    // stops the test early when a kind is added without updating it here.
    ASSERT_EQ(kSliceTypeNames.size(), 24u);
    for (std::size_t i = 0; i < kSliceTypeNames.size(); ++i) {
        EXPECT_EQ(slice_type_from_name(kSliceTypeNames[i]), static_cast<SliceType>(i));
        EXPECT_EQ(slice_type_name(static_cast<SliceType>(i)), kSliceTypeNames[i]);
    }
    EXPECT_EQ(slice_type_from_name("GitDiffBlock"), SliceType::GitDiffBlock);
    // Lookup is exact, letter case included, and an unknown name gives no value rather than the
    // Unknown kind.
    EXPECT_EQ(slice_type_from_name("codeblock"), std::nullopt);
    EXPECT_EQ(slice_type_from_name(""), std::nullopt);
}

TEST(FrameworkConfigFile, ReadsEveryForm) {
    // Puts the permitted spellings into one file. Members may come in any order, as "patterns"
    // before "type" shows, and unknown ones are skipped with whatever they contain. Rules and
    // patterns may be objects or arrays of their fields in order, and a pattern type may be a
    // string or an object with that one key. White space after the closing brace is allowed.
    const FrameworkConfigFile file = parse_framework_config_json(R"({
        "version": {"nested": [1, {"deep": null}]},
        "name": "vue",
        "slice_type": "VueComponent",
        "priority": 255,
        "description": "Vue single-file components",
        "rules": [
            {"patterns": [{"pattern_type": "starts_with", "pattern": "<template", "note": [1]}], "type": "any"},
            {"type": "all", "patterns": []},
            {"type": "combo", "extra": {"x": 1},
             "required": [["contains", "v-", null]],
             "optional": [{"pattern_type": {"paired_delimiters": null}, "pattern": "{{", "end_delimiter": "}}"},
                          {"pattern_type": {"prefix_char": {}}, "pattern": "@"},
                          {"pattern_type": "contains", "pattern": "x", "end_delimiter": "kept"}]},
            ["any", [{"pattern_type": "regex", "pattern": "^<script", "end_delimiter": null}]]
        ]
    }

    )");
    EXPECT_EQ(file.name, "vue");
    EXPECT_EQ(file.slice_type, SliceType::VueComponent);
    // 255 is the highest priority the reader accepts; 256 is refused in the table of rejected
    // files.
    EXPECT_EQ(file.priority, 255);
    EXPECT_EQ(file.description, std::optional<std::string>("Vue single-file components"));
    ASSERT_EQ(file.rules.size(), 4u);

    // std::get throws when the rule holds another alternative, so each of these lines also checks
    // which kind of rule was read.
    const auto& any = std::get<AnyRule>(file.rules[0]);
    ASSERT_EQ(any.patterns.size(), 1u);
    EXPECT_EQ(any.patterns[0].pattern_type, PatternType::StartsWith);
    EXPECT_EQ(any.patterns[0].pattern, "<template");
    // A missing end delimiter and an explicit null both end up as no value.
    EXPECT_EQ(any.patterns[0].end_delimiter, std::nullopt);

    // An empty pattern list is valid and is kept as a rule, not dropped.
    EXPECT_TRUE(std::get<AllRule>(file.rules[1]).patterns.empty());

    const auto& combo = std::get<ComboRule>(file.rules[2]);
    // This pattern was written as an array of type, text and end delimiter.
    ASSERT_EQ(combo.required.size(), 1u);
    EXPECT_EQ(combo.required[0].pattern_type, PatternType::Contains);
    EXPECT_EQ(combo.required[0].pattern, "v-");
    ASSERT_EQ(combo.optional.size(), 3u);
    EXPECT_EQ(combo.optional[0].pattern_type, PatternType::PairedDelimiters);
    EXPECT_EQ(combo.optional[0].end_delimiter, std::optional<std::string>("}}"));
    // Inside a rule, an empty object is accepted as the value beside the type name, just like
    // null. The slice kind at file level is stricter: {"Line": {}} is refused there with "expected
    // unit".
    EXPECT_EQ(combo.optional[1].pattern_type, PatternType::PrefixChar);
    // The reader keeps an end delimiter for any pattern type, not just for paired delimiters.
    EXPECT_EQ(combo.optional[2].end_delimiter, std::optional<std::string>("kept"));

    // The array form of a rule puts its type first and the pattern list second.
    const auto& array_rule = std::get<AnyRule>(file.rules[3]);
    EXPECT_EQ(array_rule.patterns[0].pattern_type, PatternType::Regex);
    EXPECT_EQ(array_rule.patterns[0].pattern, "^<script");
}

TEST(FrameworkConfigFile, AcceptedVariants) {
    struct Case {
        std::string text;
        SliceType slice_type;
        std::size_t rules;
    };
    const Case cases[] = {
        {R"({"name": "a", "slice_type": "Unknown", "priority": 0, "rules": []})", SliceType::Unknown, 0},
        {R"({"name": "a", "slice_type": "Line", "priority": 0, "description": null, "rules": []})", SliceType::Line, 0},
        {R"({"name": "a", "slice_type": {"Binary": null}, "priority": 0, "rules": []})", SliceType::Binary, 0},
        {R"(["web", "VueComponent", 80, null, []])", SliceType::VueComponent, 0},
        {R"(["web", "ERBTemplate", 80, "d", [{"type": "any", "patterns": []}]])", SliceType::ERBTemplate, 1},
        {"\n\t {\"name\": \"\\u0061\", \"slice_type\": \"Htm\\u006cBlock\", \"priority\": 7, \"rules\": []}\r\n\r\n",
         SliceType::HtmlBlock, 0},
        {with_rules(R"([{"type": "combo", "required": [], "optional": []}])"), SliceType::Line, 1},
        // A skipped member at the file's top level may nest without limit.
        {R"({"x": )" + nested(300) + R"(, "name": "a", "slice_type": "Line", "priority": 0, "rules": []})",
         SliceType::Line, 0},
        // Inside a rule, nesting up to the limit of 127 is fine.
        {with_rules(R"([{"type": "any", "patterns": [], "x": )" + nested(124) + "}]"), SliceType::Line, 1},
    };
    for (const Case& c : cases) {
        // Catching inside the loop names the refused text and lets the remaining cases run; an
        // escaping exception would end the test at the first one.
        try {
            const FrameworkConfigFile file = parse_framework_config_json(c.text);
            EXPECT_EQ(file.slice_type, c.slice_type) << c.text;
            EXPECT_EQ(file.rules.size(), c.rules) << c.text;
        } catch (const JsonError& err) {
            ADD_FAILURE() << c.text << ": " << err.what();
        }
    }
}

TEST(FrameworkConfigFile, RejectedFiles) {
    // The message lists the kinds in the order of the enum, so a new kind has to be added here as
    // well.
    const std::string all_slice_types =
        "expected one of `Line`, `Paragraph`, `CodeBlock`, `HtmlBlock`, `JsonBlock`, `XmlBlock`, `SqlBlock`, "
        "`StackTrace`, `LogBlock`, `TemplateBlock`, `VueComponent`, `ReactComponent`, `AngularComponent`, "
        "`SvelteComponent`, `JinjaTemplate`, `ThymeleafTemplate`, `FreemarkerTemplate`, `ERBTemplate`, "
        "`RazorTemplate`, `BladeTemplate`, `HandlebarsTemplate`, `Binary`, `GitDiffBlock`, `Unknown`";
    const std::string pattern_types =
        "expected one of `contains`, `starts_with`, `ends_with`, `regex`, `prefix_char`, `paired_delimiters`";
    struct Case {
        std::string text;
        // Lengths in the array forms are counted after the rule's type, so ["any"] has length 0
        // and ["combo", []] has length 1. An overlong rule or pattern array reports its length,
        // while an overlong file array stops at its sixth element with "trailing characters". One
        // more level than the accepted maximum, 125 nested arrays after the three outer levels,
        // makes 128 and exceeds the limit.
        std::string message;
    };
    // Each case isolates one fault where it can. Where two members are missing, the first in
    // declared order is named: without "priority" and "rules" the message speaks of "priority". A
    // repeated member is an error; neither value wins. For priority the wording separates a wrong
    // type from a number out of range, and 10.0 counts as a wrong type although it is whole.
    const Case cases[] = {
        // Required members, in declared order.
        {R"({"name": "n", "slice_type": "Line"})", "missing field `priority`"},
        {R"({"slice_type": "Line", "priority": 1, "rules": []})", "missing field `name`"},
        {R"({"name": "n", "slice_type": "Line", "priority": 1})", "missing field `rules`"},
        {R"({"name": "n", "name": "m", "slice_type": "Line", "priority": 1, "rules": []})", "duplicate field `name`"},
        // Priority.
        {R"({"name": "n", "slice_type": "Line", "priority": 256, "rules": []})",
         "invalid value: integer `256`, expected u8"},
        {R"({"name": "n", "slice_type": "Line", "priority": -1, "rules": []})",
         "invalid value: integer `-1`, expected u8"},
        {R"({"name": "n", "slice_type": "Line", "priority": "1", "rules": []})",
         "invalid type: string \"1\", expected u8"},
        {R"({"name": "n", "slice_type": "Line", "priority": 10.0, "rules": []})",
         "invalid type: floating point `10`, expected u8"},
        // Slice kinds.
        {R"({"name": "n", "slice_type": "unknown", "priority": 1, "rules": []})",
         "unknown variant `unknown`, " + all_slice_types},
        {R"({"name": "n", "slice_type": "codeblock", "priority": 1, "rules": []})",
         "unknown variant `codeblock`, " + all_slice_types},
        {R"({"name": "n", "slice_type": 2, "priority": 1, "rules": []})", "expected value"},
        {R"({"name": "n", "slice_type": {}, "priority": 1, "rules": []})", "expected value"},
        {R"({"name": "n", "slice_type": {"Line": null, "Binary": null}, "priority": 1, "rules": []})",
         "expected value"},
        {R"({"name": "n", "slice_type": {"Line": {}}, "priority": 1, "rules": []})",
         "invalid type: map, expected unit"},
        // Strings and sequences.
        {R"({"name": 5, "slice_type": "Line", "priority": 1, "rules": []})",
         "invalid type: integer `5`, expected a string"},
        {R"({"name": "n", "slice_type": "Line", "priority": 1, "description": 1, "rules": []})",
         "invalid type: integer `1`, expected a string"},
        {R"({"name": "n", "slice_type": "Line", "priority": 1, "rules": {}})", "invalid type: map, expected a sequence"},
        {R"("vue")", "invalid type: string \"vue\", expected struct FrameworkConfigFile"},
        // Rules.
        {with_rules(R"([{"type": "ANY", "patterns": []}])"),
         "unknown variant `ANY`, expected one of `any`, `all`, `combo`"},
        {with_rules(R"([{"type": 0, "patterns": []}])"), "invalid type: integer `0`, expected variant identifier"},
        {with_rules(R"([{"patterns": []}])"), "missing field `type`"},
        {with_rules(R"([{"type": "any", "type": "any", "patterns": []}])"), "duplicate field `type`"},
        {with_rules(R"([{"type": "any"}])"), "missing field `patterns`"},
        {with_rules(R"([{"type": "any", "patterns": [], "patterns": []}])"), "duplicate field `patterns`"},
        {with_rules(R"([{"type": "combo", "required": []}])"), "missing field `optional`"},
        {with_rules(R"([{"type": "combo", "optional": [], "required": null}])"),
         "invalid type: null, expected a sequence"},
        {with_rules(R"([{"type": "all", "patterns": "x"}])"), "invalid type: string \"x\", expected a sequence"},
        {with_rules(R"([["x", []]])"), "unknown variant `x`, expected one of `any`, `all`, `combo`"},
        {with_rules(R"(["any"])"), "invalid type: string \"any\", expected internally tagged enum DetectionRuleFile"},
        {with_rules(R"([5])"), "invalid type: integer `5`, expected internally tagged enum DetectionRuleFile"},
        {with_rules(R"([[]])"), "missing field `type`"},
        {with_rules(R"([["any"]])"), "invalid length 0, expected struct variant DetectionRuleFile::Any with 1 element"},
        {with_rules(R"([["all"]])"), "invalid length 0, expected struct variant DetectionRuleFile::All with 1 element"},
        {with_rules(R"([["combo", []]])"),
         "invalid length 1, expected struct variant DetectionRuleFile::Combo with 2 elements"},
        {with_rules(R"([["any", [], []]])"), "invalid length 2, expected 1 element in sequence"},
        {with_rules(R"([["combo", [], [], [], []]])"), "invalid length 4, expected 2 elements in sequence"},
        // Patterns.
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": 0, "pattern": "x"}]}])"),
         "invalid type: integer `0`, expected string or map"},
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": ["contains"], "pattern": "x"}]}])"),
         "invalid type: sequence, expected string or map"},
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": "Contains", "pattern": "x"}]}])"),
         "unknown variant `Contains`, " + pattern_types},
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": {"glob": null}, "pattern": "x"}]}])"),
         "unknown variant `glob`, " + pattern_types},
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": {}, "pattern": "x"}]}])"),
         "invalid value: map, expected map with a single key"},
        {with_rules(
             R"([{"type": "any", "patterns": [{"pattern_type": {"regex": null, "contains": null}, "pattern": "x"}]}])"),
         "invalid value: map, expected map with a single key"},
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": {"regex": 1}, "pattern": "x"}]}])"),
         "invalid type: integer `1`, expected unit"},
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": {"regex": {"a": 1}}, "pattern": "x"}]}])"),
         "invalid type: map, expected unit"},
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": "regex"}]}])"), "missing field `pattern`"},
        {with_rules(R"([{"type": "any", "patterns": [{"pattern_type": "regex", "pattern": null}]}])"),
         "invalid type: null, expected a string"},
        {with_rules(R"([{"type": "any", "patterns": [["regex", "x"]]}])"),
         "invalid length 2, expected struct FeaturePattern with 3 elements"},
        {with_rules(R"([{"type": "any", "patterns": [["regex", "x", null, null]]}])"),
         "invalid length 4, expected 3 elements in sequence"},
        {with_rules(R"([{"type": "any", "patterns": ["contains"]}])"),
         "invalid type: string \"contains\", expected struct FeaturePattern"},
        // Array form of the file.
        {R"(["web", "VueComponent", 80, null])", "invalid length 4, expected struct FrameworkConfigFile with 5 elements"},
        {R"(["web", "VueComponent", 80, null, [], 1])", "trailing characters"},
        // Around the value.
        {R"({"name": "n", "slice_type": "Line", "priority": 1, "rules": []} {})", "trailing characters"},
        {"\xEF\xBB\xBF" + with_rules("[]"), "expected value"},
        {with_rules("[]") + "x", "trailing characters"},
        {"", "EOF while parsing a value"},
        // Nesting inside a rule beyond the limit.
        {with_rules(R"([{"type": "any", "patterns": [], "x": )" + nested(125) + "}]"), "recursion limit exceeded"},
    };
    for (const Case& c : cases) {
        // Shortening the text keeps the deeply nested case from flooding the output.
        EXPECT_EQ(parse_error(c.text), c.message) << c.text.substr(0, 200);
    }
}

TEST(FrameworkConfigFile, ErrorsCarryTheirPosition) {
    // Unlike parse_error, this takes what(), which appends the line and column to the message.
    const auto what = [](std::string_view text) -> std::string {
        try {
            parse_framework_config_json(text);
        } catch (const JsonError& err) {
            return err.what();
        }
        return "(accepted)";
    };
    // Lines and columns count from 1. On the third line the digits of 300 stand in columns 14 to
    // 16, and the position is that of the last digit read.
    EXPECT_EQ(what("{\"name\": \"n\",\n \"slice_type\": \"Line\",\n \"priority\": 300, \"rules\": []}"),
              "invalid value: integer `300`, expected u8 at line 3 column 16");
    // A fault inside a rule is placed after the rules array, where the rule is mapped.
    EXPECT_EQ(what("{\"name\": \"n\", \"slice_type\": \"Line\", \"priority\": 1,\n"
                   "\"rules\": [{\"type\": \"combo\", \"required\": []}]}"),
              "missing field `optional` at line 2 column 44");
    // Here the position is the offending character itself: column 22 is the quote that opens
    // "priority" where a comma should stand.
    EXPECT_EQ(what("{\"name\": \"n\",\n\"slice_type\": \"Line\" \"priority\": 1}"), "expected `,` or `}` at line 2 column 22");
}

TEST(FeaturePattern, MatchesLines) {
    struct Case {
        PatternType type;
        std::string_view pattern;
        // Paired delimiters need both texts somewhere in the line, in either order, so "}} before
        // {{" matches. Without an end delimiter the opening one is enough.
        std::optional<std::string> end;
        std::string_view line;
        bool matches;
    };
    // Starts and ends are compared after trimming, which covers Unicode spaces such as U+3000 and
    // U+00A0; letter case counts. For PrefixChar the character right after the first occurrence
    // must be a letter: "@click" and "@é" pass, while a digit, a blank, another "@", half a UTF-8
    // character or the end of the line fail. In "xxy" the second "x" is that letter.
    const Case cases[] = {
        {PatternType::Contains, "v-if", {}, "<div v-if=\"x\">", true},
        {PatternType::Contains, "v-if", {}, "<div V-IF>", false},
        {PatternType::Contains, "", {}, "anything", true},
        {PatternType::StartsWith, "<template", {}, " \t\u3000<template lang=\"ts\">", true},
        {PatternType::StartsWith, "<template", {}, "x <template>", false},
        {PatternType::EndsWith, "%>", {}, "<% end %> \u00a0", true},
        {PatternType::EndsWith, "%>", {}, "<% end %> x", false},
        {PatternType::Regex, "", {}, "anything", false},
        {PatternType::Regex, ".*", {}, ".*", false},
        {PatternType::PrefixChar, "@", {}, "<button @click=\"go\">", true},
        {PatternType::PrefixChar, "@", {}, "user@\u00e9xample", true},
        {PatternType::PrefixChar, "@", {}, "a @ b", false},
        {PatternType::PrefixChar, "@", {}, "@1x", false},
        {PatternType::PrefixChar, "@", {}, "trailing @", false},
        {PatternType::PrefixChar, "@", {}, "@@x", false},
        {PatternType::PrefixChar, "@", {}, "no marker", false},
        // Only the first occurrence counts, and the text after it may begin with the pattern.
        {PatternType::PrefixChar, "@", {}, "@ then @x", false},
        {PatternType::PrefixChar, "x", {}, "xxy", true},
        {PatternType::PrefixChar, "@", {}, "@\xC3", false},
        {PatternType::PairedDelimiters, "{{", std::string("}}"), "{{ name }}", true},
        {PatternType::PairedDelimiters, "{{", std::string("}}"), "}} before {{", true},
        {PatternType::PairedDelimiters, "{{", std::string("}}"), "{{ name", false},
        {PatternType::PairedDelimiters, "{{", std::nullopt, "{{ name", true},
        {PatternType::PairedDelimiters, "{{", std::string("}}"), "name }}", false},
    };
    for (const Case& c : cases) {
        // The braces fill the members in declaration order: type, text, end delimiter.
        const FeaturePattern pattern{c.type, std::string(c.pattern), c.end};
        EXPECT_EQ(pattern.matches(c.line), c.matches)
            << kPatternTypeNames[static_cast<std::size_t>(c.type)] << " " << c.pattern << " in " << c.line;
    }
}

// Its priority of 100 places it ahead of the configs with priority 5 that other tests add, and its
// one empty rule lets a test see that rules survive loading.
constexpr std::string_view kVue =
    R"({"name": "vue", "slice_type": "VueComponent", "priority": 100, "rules": [{"type": "any", "patterns": []}]})";

// The name is inserted without escaping, so it must not contain a quote or a backslash.
std::string config_json(std::string_view name, int priority) {
    return R"({"name": ")" + std::string(name) + R"(", "slice_type": "CodeBlock", "priority": )" +
           std::to_string(priority) + R"(, "rules": []})";
}

// Keeps the order of the configs, so a comparison with its result checks the sorting too.
std::vector<std::string> names_of(const std::vector<FrameworkConfig>& configs) {
    std::vector<std::string> names;
    for (const FrameworkConfig& config : configs) names.push_back(config.name);
    return names;
}

// GoogleTest builds a new fixture object for each test, so no files or recorded events carry over
// from one to the next. The recorder exists before the test body runs and therefore sees what the
// first load reports.
class DetectionLoader : public ::testing::Test {
protected:
    TempDir tmp;
    EventRecorder events;

    // The fixture does not create this directory; the test of missing directories depends on that.
    fs::path root() const { return tmp.path() / "config"; }
};

TEST_F(DetectionLoader, BothDirectoriesMissing) {
    EXPECT_TRUE(load_framework_configs(root()).empty());
    const auto recorded = events.events();
    // Two absent directories lead to one shared error and an empty result, not to an exception.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].level, DiagLevel::Error);
    EXPECT_EQ(recorded[0].target, kLoaderTarget);
    // The run of blanks inside the message is part of the text and is compared exactly.
    EXPECT_EQ(recorded[0].message,
              "E_FRAMEWORK_CONFIG_DIR_MISSING:" + root().string() +
                  " (frameworks/ and languages/ both absent;                  framework/language detection will "
                  "run with ZERO configs)");
}

TEST_F(DetectionLoader, OnlyLanguages) {
    const fs::path file = tmp.write("config/languages/ruby.json", config_json("ruby", 5));
    EXPECT_EQ(names_of(load_framework_configs(root())), std::vector<std::string>{"ruby"});
    const auto recorded = events.events();
    // The single event is the success message, so an absent frameworks directory goes unreported
    // as long as languages exists.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].level, DiagLevel::Info);
    EXPECT_EQ(recorded[0].target, kLoaderTarget);
    EXPECT_EQ(recorded[0].message, "Loaded config: ruby (" + file.string() + ")");
}

TEST_F(DetectionLoader, EmptyFrameworksAndNoLanguagesIsSilent) {
    // An existing but empty directory counts as present, which separates this silent case from the
    // error for two missing ones.
    tmp.mkdir("config/frameworks");
    EXPECT_TRUE(load_framework_configs(root()).empty());
    EXPECT_TRUE(events.events().empty());
}

TEST_F(DetectionLoader, FrameworksAsPlainFileFailsTheWholeLoad) {
    tmp.write("config/frameworks", "not a directory");
    // A valid language file lies beside the broken directory to show that nothing is returned from
    // a partial load.
    tmp.write("config/languages/ruby.json", config_json("ruby", 5));
    try {
        load_framework_configs(root());
        // Reached only if the load did not throw; without it the test would pass silently in that
        // case.
        FAIL() << "loaded";
    } catch (const FrameworkConfigError& err) {
        // The wording after the path is the Linux text and number for ENOTDIR, so the expectation
        // is tied to that platform.
        EXPECT_EQ(std::string(err.what()),
                  "E_FRAMEWORK_CONFIG_READ_DIR:" + (root() / "frameworks").string() + ":Not a directory (os error 20)");
    }
    // Called directly on one directory, the loader throws even when it is absent; tolerance for a
    // missing directory belongs to load_framework_configs.
    EXPECT_THROW(load_framework_config_dir(tmp.path() / "missing"), FrameworkConfigError);
}

TEST_F(DetectionLoader, BadFilesAreReportedAndSkipped) {
    const fs::path vue = tmp.write("config/frameworks/vue.json", kVue);
    const fs::path broken = tmp.write("config/frameworks/broken.json", "{\"name\": ");
    // The byte order mark is not skipped, so parsing stops at the very first column.
    const fs::path bom = tmp.write("config/frameworks/bom.json", "\xEF\xBB\xBF" + config_json("bom", 1));
    // The byte E9 alone is not valid UTF-8. The file fails while being read, before its JSON,
    // which also lacks members, is looked at.
    const fs::path latin1 = tmp.write("config/frameworks/latin.json", "{\"name\": \"caf\xE9\"}");
    // A directory with a matching name passes the extension filter and fails only when it is read.
    const fs::path dir = tmp.mkdir("config/frameworks/dir.json");
    // None of these names has the exact extension ".json": case matters, "web.json.bak" ends in
    // ".bak", and in ".json" the leading dot starts the name, as std::filesystem defines it.
    // Opening one would add a warning, because the content is not JSON.
    for (std::string_view skipped : {"readme.md", "web.JSON", "notes.txt", "web.json.bak", ".json", "json"}) {
        tmp.write(fs::path("config/frameworks") / skipped, "not json");
    }
    EXPECT_EQ(names_of(load_framework_configs(root())), std::vector<std::string>{"vue"});

    std::vector<std::string> warnings;
    std::vector<std::string> infos;
    for (const RecordedEvent& event : events.events()) {
        EXPECT_EQ(event.target, kLoaderTarget);
        if (event.level == DiagLevel::Warn) warnings.push_back(event.message);
        if (event.level == DiagLevel::Info) infos.push_back(event.message);
    }
    EXPECT_EQ(infos, std::vector<std::string>{"Loaded config: vue (" + vue.string() + ")"});
    const auto failed = [](const fs::path& path, const std::string& failure) {
        return "Failed to load config file " + path.string() + ": " + failure;
    };
    // Directory iteration has no fixed order, so the warnings are sorted. They share a prefix and
    // then differ in the path, giving bom, broken, dir, latin.
    std::sort(warnings.begin(), warnings.end());
    // The text of broken.json has nine bytes, including the blank after the colon, hence column 9
    // for its early end.
    const std::vector<std::string> expected = {
        failed(bom, "E_FRAMEWORK_CONFIG_PARSE_JSON:" + bom.string() + ":expected value at line 1 column 1"),
        failed(broken, "E_FRAMEWORK_CONFIG_PARSE_JSON:" + broken.string() +
                           ":EOF while parsing a value at line 1 column 9"),
        failed(dir, "E_FRAMEWORK_CONFIG_READ_FILE:" + dir.string() + ":Is a directory (os error 21)"),
        failed(latin1, "E_FRAMEWORK_CONFIG_READ_FILE:" + latin1.string() + ":stream did not contain valid UTF-8"),
    };
    EXPECT_EQ(warnings, expected);
}

// Only the extension has to be "json" in UTF-8; the rest of the name may be any bytes,
// and the path is shown with U+FFFD in place of what is not UTF-8.
TEST_F(DetectionLoader, NonUtf8FileNameWithJsonExtensionLoads) {
    // The byte E9 in the name is no valid UTF-8, which Linux file systems commonly allow. The
    // loader must open the file by its raw name and replace the byte only for display.
    tmp.write("config/frameworks/caf\xE9.json", config_json("cafe", 3));
    tmp.write("config/frameworks/bad\xE9.json", "{");
    EXPECT_EQ(names_of(load_framework_configs(root())), std::vector<std::string>{"cafe"});
    const std::string dir = (root() / "frameworks").string();
    std::vector<std::string> messages;
    for (const RecordedEvent& event : events.events()) messages.push_back(event.message);
    // Sorted, "Failed" comes before "Loaded", whichever file was read first.
    std::sort(messages.begin(), messages.end());
    const std::vector<std::string> expected = {
        "Failed to load config file " + dir + "/bad\uFFFD.json: E_FRAMEWORK_CONFIG_PARSE_JSON:" + dir +
            "/bad\uFFFD.json:EOF while parsing an object at line 1 column 1",
        "Loaded config: cafe (" + dir + "/caf\uFFFD.json)",
    };
    EXPECT_EQ(messages, expected);
}

TEST_F(DetectionLoader, SortedByPriorityFrameworksFirstAmongEquals) {
    tmp.write("config/frameworks/fw100.json", config_json("fw100", 100));
    tmp.write("config/frameworks/fw7.json", config_json("fw7", 7));
    tmp.write("config/languages/lang200.json", config_json("lang200", 200));
    tmp.write("config/languages/lang100.json", config_json("lang100", 100));
    // The name comes from the content, not from the file name, so this makes a second config
    // called "fw7".
    tmp.write("config/languages/again.json", config_json("fw7", 7));
    // Higher priorities come first. At 100 the framework stays ahead of the language, and the
    // repeated name is kept twice, since configs are not merged by name.
    EXPECT_EQ(names_of(load_framework_configs(root())),
              (std::vector<std::string>{"lang200", "fw100", "lang100", "fw7", "fw7"}));
}

TEST_F(DetectionLoader, LoadedRecordKeepsKindPriorityAndRules) {
    tmp.write("config/frameworks/vue.json", kVue);
    const std::vector<FrameworkConfig> configs = load_framework_configs(root());
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].slice_type, SliceType::VueComponent);
    EXPECT_EQ(configs[0].priority, 100);
    ASSERT_EQ(configs[0].rules.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<AnyRule>(configs[0].rules[0]));
}

TEST(DetectionRoot, CurrentDirectoryConfigFirst) {
    TempDir tmp;
    // Declared after the temporary directory, the guard is destroyed before it, so the process is
    // not left standing in a directory that is being removed.
    const CurrentDirGuard cwd(tmp.path());
    // This link to the running binary exists on Linux and gives the directory from which the
    // fallback path is built.
    const fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
    // A config directory beside the test binary would upset the expectation below, so its absence
    // is checked as a precondition.
    ASSERT_FALSE(fs::exists(exe_dir / "config"));
    // Paths are compared by their elements, not by the place they lead to, so the ".." parts must
    // come back unresolved.
    EXPECT_EQ(find_framework_config_root(), exe_dir / "../../config");
    tmp.write("config", "a file counts too");
    // Existence alone decides; a plain file is chosen here, and the wrong type would surface only
    // when the configs are loaded.
    EXPECT_EQ(find_framework_config_root(), fs::path("./config"));
}

TEST(DetectionSummary, ReportsTheCountOrTheFailure) {
    // Without the English locale the message texts below could not match, so a failed setenv shows
    // up here first.
    ASSERT_TRUE(kEnglishMessages);
    TempDir tmp;
    const CurrentDirGuard cwd(tmp.path());
    tmp.write("config/frameworks/vue.json", kVue);
    tmp.write("config/languages/ruby.json", config_json("ruby", 5));
    {
        // The inner scope ends this recorder before the second half starts, so that half counts
        // its own events only.
        EventRecorder events;
        EXPECT_EQ(names_of(framework_config_summary()), (std::vector<std::string>{"vue", "ruby"}));
        const auto recorded = events.events();
        ASSERT_FALSE(recorded.empty());
        // The load also reports each file, so the summary is looked for as the last event rather
        // than the only one.
        EXPECT_EQ(recorded.back().level, DiagLevel::Info);
        EXPECT_EQ(recorded.back().target, kSlicerTarget);
        EXPECT_EQ(recorded.back().message, "Loaded 2 framework configs");
    }
    // The directory must go first, because a plain file cannot be created under a path that a
    // directory still holds.
    fs::remove_all(tmp.path() / "config/frameworks");
    tmp.write("config/frameworks", "not a directory");
    {
        EventRecorder events;
        // The summary turns the exception of the loader into an empty list and a warning, so a
        // caller need not catch it.
        EXPECT_TRUE(framework_config_summary().empty());
        const auto recorded = events.events();
        // A single event also shows that ruby.json was not announced: the frameworks fault ends
        // the load before any language config is reported.
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].level, DiagLevel::Warn);
        EXPECT_EQ(recorded[0].target, kSlicerTarget);
        // The path is relative because the root was found as "./config" in the current directory.
        EXPECT_EQ(recorded[0].message,
                  "Failed to load framework configs: E_FRAMEWORK_CONFIG_READ_DIR:./config/frameworks:Not a directory "
                  "(os error 20), using empty config");
    }
}

}  // namespace
}  // namespace brevora
