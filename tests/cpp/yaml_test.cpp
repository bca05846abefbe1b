/*
 * Checks how plain YAML scalars are resolved, how documents are read into value trees and how such
 * trees are written back as text. Small builders make the expected trees, and parsed() reads a
 * text that has to be valid. The writer tests mostly send a value through write_yaml and then
 * parse_yaml, so they depend on the reader being right. Texts built to be costly, by deep nesting
 * or by aliases, must be refused in time that grows with their length.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/utils/yaml/yaml_reader.hpp"
#include "core/utils/yaml/yaml_scalar.hpp"
#include "core/utils/yaml/yaml_writer.hpp"
#include "linear_growth.hpp"

namespace brevora {
namespace {

// Makes a string whatever the text looks like: str("8080") is never resolved to a number, which
// lets the tests tell the two apart.
YamlValue str(std::string text) { return YamlValue(std::move(text)); }
// The Kind says which of the three slots after it holds the number (unsigned, signed, double); the
// other two stay zero.
YamlValue u64(std::uint64_t value) { return YamlValue(JsonNumber{JsonNumber::Kind::U64, value, 0, 0.0}); }
YamlValue i64(std::int64_t value) { return YamlValue(JsonNumber{JsonNumber::Kind::I64, 0, value, 0.0}); }
YamlValue f64(double value) { return YamlValue(JsonNumber{JsonNumber::Kind::F64, 0, 0, value}); }
YamlValue seq(YamlValue::Sequence items) { return YamlValue(std::move(items)); }
YamlValue map(YamlValue::Mapping entries) { return YamlValue(std::move(entries)); }

YamlValue parsed(std::string_view text) {
    std::optional<YamlValue> value = parse_yaml(text);
    // EXPECT is used because gtest's ASSERT macros return void and cannot stand in a function with
    // a result. On failure the caller gets a null value, which is also what some tests expect, so
    // this line is what reports the failure there.
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : YamlValue();
}

TEST(YamlScalar, ResolvesPlainScalarsByTheCoreSchema) {
    struct Case {
        std::string text;
        YamlValue expected;
    };
    // Words such as "on" and "yes" stay strings, and so does "tRue" with its mixed case. 0o17 is 8
    // + 7 = 15 and 0x1F is 16 + 15 = 31, while "0x" without digits is text. The twenty nines
    // exceed the largest 64-bit integer, about 1.8e19, and so become the double 1e20.
    const std::vector<Case> cases = {
        {"", YamlValue()},           {"~", YamlValue()},       {"Null", YamlValue()},
        {"true", YamlValue(true)},   {"FALSE", YamlValue(false)}, {"on", str("on")},
        {"yes", str("yes")},         {"tRue", str("tRue")},    {"8080", u64(8080)},
        {"+12", u64(12)},            {"-7", i64(-7)},          {"0o17", u64(15)},
        {"0x1F", u64(31)},           {"0x", str("0x")},        {"1.5", f64(1.5)},
        {"-.5", f64(-0.5)},          {"1.", f64(1.0)},         {"1e3", f64(1000.0)},
        {"+.inf", f64(INFINITY)},    {"-.Inf", f64(-INFINITY)}, {".", str(".")},
        {"1_000", str("1_000")},     {"12:30", str("12:30")},  {"1.2.3", str("1.2.3")},
        {"99999999999999999999", f64(1e20)},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_plain_scalar(c.text), c.expected) << c.text;
    // NaN is not equal to itself, so it cannot go in the table and is tested with isnan. The type
    // is asserted first because number() is read next.
    const YamlValue nan = resolve_plain_scalar(".NaN");
    ASSERT_EQ(nan.type(), YamlValue::Type::Number);
    EXPECT_TRUE(std::isnan(nan.number().f));
}

TEST(YamlReader, ReadsOneDocumentInDocumentOrder) {
    const YamlValue value = parsed(
        "zeta: 1\n"
        "alpha: 'quoted 8080'\n"
        "8080: port\n"
        "on: still a string\n"
        "list: [a, \"b\", 3]\n"
        "ref: !Ref vpc\n"
        "str: !!str 12\n"
        "any: ! 12\n"
        "block: |\n  line one\n  line two\n"
        "empty:\n");
    // A mapping is a list of pairs in text order, so zeta stays before alpha, and the plain key
    // 8080 is a number. Both "!!str" and a lone "!" turn 12 into a string and leave no tag behind,
    // while "!Ref" is kept around its value.
    EXPECT_EQ(value, map({
                         {str("zeta"), u64(1)},
                         {str("alpha"), str("quoted 8080")},
                         {u64(8080), str("port")},
                         {str("on"), str("still a string")},
                         {str("list"), seq({str("a"), str("b"), u64(3)})},
                         {str("ref"), YamlValue::tagged("!Ref", str("vpc"))},
                         {str("str"), str("12")},
                         {str("any"), str("12")},
                         {str("block"), str("line one\nline two\n")},
                         {str("empty"), YamlValue()},
                     }));
}

TEST(YamlReader, ExpandsAliases) {
    // The tree has no alias nodes: b holds the full value of the anchor x, equal to that of a.
    EXPECT_EQ(parsed("a: &x {k: [1, 2]}\nb: *x\n"),
              map({{str("a"), map({{str("k"), seq({u64(1), u64(2)})}})},
                   {str("b"), map({{str("k"), seq({u64(1), u64(2)})}})}}));
}

TEST(YamlReader, RefusesWhatIsNotOneWellFormedDocument) {
    // Keys are compared by value, so two equal [1, 2] sequences count as a repeat just as two
    // plain keys do. In the last text the tag demands an integer that "twelve" is not.
    const std::vector<std::string> refused = {
        "a: 1\n---\nb: 2\n",        // a second document
        "---\na\n---\n",            // even an empty one
        "a: 1\na: 2\n",             // a repeated key
        "? [1, 2]\n: x\n? [1, 2]\n: y\n",
        "a: *nowhere\n",            // an unknown alias
        "a: &x [1, *x]\n",          // an alias of the collection being read
        "a: [1\n",
        "a: \xff\xfe\n",            // not UTF-8
        "a: !!int twelve\n",
    };
    for (const std::string& text : refused) EXPECT_FALSE(parse_yaml(text).has_value()) << text;
    // Large mappings find their repeated keys through an index.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "key" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    // The forty lines have to parse by themselves first; only then does the refusal further down
    // show that the added key33 is the cause.
    const YamlValue distinct = parsed(many);
    ASSERT_EQ(distinct.as_mapping().size(), 40u);
    EXPECT_EQ(distinct.as_mapping()[39], (std::pair{str("key39"), u64(39)}));
    EXPECT_FALSE(parse_yaml(many + "key33: again\n").has_value());
    // Text without any content is a valid document with a null value, not a failure.
    EXPECT_EQ(parsed(""), YamlValue());
    EXPECT_EQ(parsed("# comments only\n"), YamlValue());
}

TEST(YamlReader, RefusesNestingBeyond128Levels) {
    // Each bracket pair is one level, so nested(3) is "[[[]]]".
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_yaml(nested(128)).has_value());
    EXPECT_FALSE(parse_yaml(nested(129)).has_value());
    // The sizes start at 2500 brackets, far beyond the limit, so every text tried must be refused.
    EXPECT_TRUE(testing_support::grows_linearly(10000 / 4, nested, [](const std::string& text) {
        EXPECT_FALSE(parse_yaml(text).has_value());
    }));
    // Each line indented one more than the last, as many lines as `bytes` take.
    const auto block = [](std::size_t bytes) {
        std::string text;
        // Line i takes i blanks and three more bytes, so n lines take roughly n * n / 2. The
        // starting size, 300 * 300 / 2 / 4 = 11250 bytes, needs 148 lines, which is already more
        // than 128 levels.
        for (std::size_t i = 0; text.size() < bytes; ++i) text += std::string(i, ' ') + "k:\n";
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly(300 * 300 / 2 / 4, block, [](const std::string& text) {
        EXPECT_FALSE(parse_yaml(text).has_value());
    }));
}

// Each level of the bomb names the last one nine times: nine levels would make 9^9 values. The
// refusal takes time that grows with the text (from 9 levels to 36), not with those values.
TEST(YamlReader, RefusesAnAliasBombFast) {
    // A level adds one short line to the text but multiplies the values by nine: l0 holds 9
    // strings, l1 stands for 81 and l2 for 729.
    const auto bomb = [](int levels) {
        std::string text = "l0: &l0 [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
        for (int level = 1; level < levels; ++level) {
            text += fmt::format("l{0}: &l{0} [", level);
            // The comma goes before every item but the first, which gives "*l0,*l0" and so on.
            for (int i = 0; i < 9; ++i) text += fmt::format("{}*l{}", i ? "," : "", level - 1);
            text += "]\n";
        }
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly(9, bomb, [](const std::string& text) { EXPECT_FALSE(parse_yaml(text).has_value()); }));
    // A few aliases within the budget are fine.
    EXPECT_TRUE(parse_yaml("a: &a [1, 2]\nb: [*a, *a, *a]\n").has_value());
}

// The writer's layout is its own; what matters is that its text reads back as the same value.
TEST(YamlWriter, WritesDocumentsThatReadBackUnchanged) {
    // The strings under flags and tricky would read back as something else, or not at all, if
    // written plain: "true" as a boolean, "1e3" as a number, "- dash" as a sequence. Likewise 2.0
    // written as 2 would return as an integer. The 1500-byte key is longer than the 1024
    // characters YAML allows a key without the "?" form.
    const std::vector<YamlValue> values = {
        map({{str("name"), str("web")},
             {str("ports"), seq({u64(80), u64(443)})},
             {u64(8080), str("8080")},
             {str("flags"), map({{str("on"), str("true")}, {str("null"), str("~")}, {str("x"), YamlValue()}})},
             {str("text"), str("multi\nline \"quoted\" \\ and a tab\t")},
             {str("tricky"), seq({str("- dash"), str("-dash"), str("a: b"), str("a #b"), str("#c"), str(""),
                                  str(" lead"), str("trail "), str("end:"), str("---"), str("...x"),
                                  str("[x]"), str("{x}"), str("*star"), str("&amp"), str("!bang"),
                                  str("@at"), str("`tick"), str("%pct"), str("?q"), str("'s'"), str("\x01\x7f"),
                                  str("\u2028 \u0085 \uFEFF"), str("1e3"), str(".inf"), str("0x10")})},
             {str("numbers"), seq({i64(-3), f64(1.5), f64(1e-7), f64(2.0), f64(INFINITY), f64(-INFINITY),
                                   YamlValue(true)})},
             {str("nested"), seq({seq({str("a"), str("b")}), map({{str("k"), str("v")}, {str("l"), seq({})}}),
                                  map({})})},
             {str("tagged"), YamlValue::tagged("!Sub", map({{str("a"), u64(1)}}))},
             {str("tagged_list"), YamlValue::tagged("!GetAZs", seq({str("x")}))},
             {str("tagged_scalar"), YamlValue::tagged("!Ref", str("vpc"))},
             {seq({u64(1), u64(2)}), str("sequence key")},
             {map({{str("a"), u64(1)}}), map({{str("b"), u64(2)}})},
             {str(std::string(1500, 'k')), str("long key")}}),
        seq({map({{str("a"), u64(1)}, {str("b"), seq({u64(2)})}}), YamlValue::tagged("!T", seq({u64(3)}))}),
        str("a plain document"),
        str("---"),
        YamlValue(),
        seq({}),
        YamlValue::tagged("!Top", map({{str("k"), str("v")}})),
    };
    for (const YamlValue& value : values) {
        const std::string written = write_yaml(value);
        ASSERT_TRUE(written.ends_with('\n'));
        const std::optional<YamlValue> back = parse_yaml(written);
        // The assertion guards the dereference below; it also ends the test at the first value
        // that does not parse, with the written text as the message.
        ASSERT_TRUE(back.has_value()) << written;
        EXPECT_EQ(*back, value) << written;
    }
}

TEST(YamlWriter, KeepsPlainScalarsPlainAndSequencesUnderKeysUnindented) {
    // Here the exact layout is fixed, which a round trip would not notice. The dashes stand in the
    // column of their key, a nested mapping is indented by two, and "on" needs no quotes because
    // it resolves to a string anyway.
    EXPECT_EQ(write_yaml(map({{str("a"), seq({str("x"), str("y")})}, {str("b"), map({{str("c"), str("on")}})}})),
              "a:\n- x\n- y\nb:\n  c: on\n");
}

TEST(YamlWriter, RoundTripsNaN) {
    // NaN needs a test of its own, since comparing it with the original would fail even after a
    // correct round trip.
    const std::optional<YamlValue> back = parse_yaml(write_yaml(f64(NAN)));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(std::isnan(back->number().f));
}

}  // namespace
}  // namespace brevora
