// Tests of the strict JSON reader, the generic value and the compact writer.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/utils/json/json_error.hpp"
#include "core/utils/json/json_reader.hpp"
#include "core/utils/json/json_string_pieces.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {
namespace {

struct ErrorCase {
    std::string input;
    std::string expected;  // the full what() text
};

// Runs `read` on the input and returns what() of the JsonError, or "" when it succeeds.
template <class Read>
std::string error_of(const std::string& input, Read read) {
    // Just JsonError is turned into text. Another exception type escapes and fails the test
    // instead of passing for a message.
    try {
        read(input);
    } catch (const JsonError& e) {
        return e.what();
    }
    return "";
}

// JsonValue::parse demands that the whole text is one value, so anything left behind it is an
// error as well.
std::string parse_error(const std::string& input) {
    return error_of(input, [](const std::string& text) { JsonValue::parse(text); });
}

TEST(JsonReader, SyntaxErrorsAndPositions) {
    // Invalid UTF-8 is noticed once the string is complete, so the bad byte in column 2 is
    // reported at the closing quote in column 4. A control character, in contrast, stops the
    // reader at its own column. For surrogates, a high one needs a second escape right behind it,
    // and a low one alone is refused.
    const ErrorCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e3", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        // A point needs a digit after it, also after an integer part too long for 64 bits.
        {"18446744073709551616.", "EOF while parsing a value at line 1 column 21"},
        {"[18446744073709551616.]", "invalid number at line 1 column 23"},
        {"123456789012345678901234.e5", "invalid number at line 1 column 26"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uD83D\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\uD83D\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\uD83D\\uD83D\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\x01" "b\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xC3(\"", "invalid unicode code point at line 1 column 4"},
        {"[1]\n  x", "trailing characters at line 2 column 3"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{\"a\":\n\n  [1,\n  tru]}", "expected ident at line 4 column 6"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(parse_error(c.input), c.expected) << c.input;
    }
}

TEST(JsonReader, NumbersNearTheSixtyFourBitLimit) {
    // Integer parts beyond 64 bits continue into a fraction or an exponent.
    const std::pair<const char*, double> cases[] = {
        {"18446744073709551615", 18446744073709551615.0},
        {"18446744073709551616.5", 18446744073709551616.5},
        {"18446744073709551616.25e1", 184467440737095516162.5},
        {"-18446744073709551616.0", -18446744073709551616.0},
        {"1844674407370955161.5", 1844674407370955161.5},
        {"1234567890123456789012345.5", 1234567890123456789012345.5},
        {"0.000000000000000000000000018446744073709551616", 1.8446744073709551616e-26},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_error(text), "") << text;
        // Exact equality, not nearness: the digits must round to the same double the compiler
        // makes of the literal.
        EXPECT_EQ(JsonValue::parse(text).as_f64(), expected) << text;
        JsonReader reader(text);
        // The 32-bit read has to agree with narrowing that double, so both paths handle the long
        // digits alike.
        EXPECT_EQ(reader.read_f32(), static_cast<float>(expected)) << text;
    }
}

TEST(JsonReader, ErrorKeepsMessageAndPosition) {
    try {
        JsonValue::parse("[1,\n 2,]");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.message(), "trailing comma");
        EXPECT_EQ(e.line(), 2u);
        EXPECT_EQ(e.column(), 4u);
    }
}

// The same text goes through four typed reads, each of which has its own rules. Numbers that do
// not fit 64 bits, have a fraction or an exponent, or are "-0" count as floating point, which
// read_u64 names as a wrong type. read_f32 takes every number here but 1e400, which is beyond the
// range of a double.
TEST(JsonReader, TypedReadErrors) {
    // One row holds one input and the error each read gives; an empty text means that the read and
    // the following finish succeed.
    struct TypedCase {
        std::string input;
        std::string u64;
        std::string u128;
        std::string f32;
        std::string string;
    };
    // read_u128 takes digits and stops at the first other character. Of "1.5" it reads 1, and it
    // is finish that complains about the point in column 2. It accepts 18446744073709551616, which
    // is 2^64, and refuses 2^128 in the row further down. Arrays and maps are reported at column 0
    // because the opening bracket has not been consumed.
    const TypedCase cases[] = {
        {"null", "invalid type: null, expected u64 at line 1 column 4", "invalid number at line 1 column 1",
         "invalid type: null, expected f32 at line 1 column 4",
         "invalid type: null, expected a string at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected u64 at line 1 column 4", "invalid number at line 1 column 1",
         "invalid type: boolean `true`, expected f32 at line 1 column 4",
         "invalid type: boolean `true`, expected a string at line 1 column 4"},
        {"\"abc\"", "invalid type: string \"abc\", expected u64 at line 1 column 5",
         "invalid number at line 1 column 1", "invalid type: string \"abc\", expected f32 at line 1 column 5", ""},
        {"[5]", "invalid type: sequence, expected u64 at line 1 column 0", "invalid number at line 1 column 1",
         "invalid type: sequence, expected f32 at line 1 column 0",
         "invalid type: sequence, expected a string at line 1 column 0"},
        {"{\"a\":5}", "invalid type: map, expected u64 at line 1 column 0", "invalid number at line 1 column 1",
         "invalid type: map, expected f32 at line 1 column 0",
         "invalid type: map, expected a string at line 1 column 0"},
        {"1.5", "invalid type: floating point `1.5`, expected u64 at line 1 column 3",
         "trailing characters at line 1 column 2", "",
         "invalid type: floating point `1.5`, expected a string at line 1 column 3"},
        {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 2",
         "number out of range at line 1 column 1", "",
         "invalid type: integer `-1`, expected a string at line 1 column 2"},
        {"-0", "invalid type: floating point `-0`, expected u64 at line 1 column 2",
         "number out of range at line 1 column 1", "",
         "invalid type: floating point `-0`, expected a string at line 1 column 2"},
        {"1e2", "invalid type: floating point `100`, expected u64 at line 1 column 3",
         "trailing characters at line 1 column 2", "",
         "invalid type: floating point `100`, expected a string at line 1 column 3"},
        {"18446744073709551616",
         "invalid type: floating point `18446744073709552000`, expected u64 at line 1 column 20", "", "",
         "invalid type: floating point `18446744073709552000`, expected a string at line 1 column 20"},
        {"18446744073709551615", "", "", "",
         "invalid type: integer `18446744073709551615`, expected a string at line 1 column 20"},
        {"340282366920938463463374607431768211456",
         "invalid type: floating point `340282366920938500000000000000000000000`, expected u64 at line 1 column 39",
         "number out of range at line 1 column 39", "",
         "invalid type: floating point `340282366920938500000000000000000000000`, expected a string at line 1 "
         "column 39"},
        {"1e400", "number out of range at line 1 column 5", "trailing characters at line 1 column 2",
         "number out of range at line 1 column 5", "number out of range at line 1 column 5"},
        {"\"\\u00e9\\t\\u001b\\u0085 \\u00a0\\u0301\"",
         "invalid type: string \"\xC3\xA9\\t\\u{1b}\\u{85} \\u{a0}\\u{301}\", expected u64 at line 1 column 35",
         "invalid number at line 1 column 1",
         "invalid type: string \"\xC3\xA9\\t\\u{1b}\\u{85} \\u{a0}\\u{301}\", expected f32 at line 1 column 35", ""},
    };
    // Adds finish to a read, without which a value followed by leftovers would count as read.
    auto whole = [](auto read) {
        return [read](const std::string& text) {
            JsonReader reader(text);
            read(reader);
            reader.finish();
        };
    };
    for (const TypedCase& c : cases) {
        EXPECT_EQ(error_of(c.input, whole([](JsonReader& r) { r.read_u64(); })), c.u64) << c.input;
        EXPECT_EQ(error_of(c.input, whole([](JsonReader& r) { r.read_u128(); })), c.u128) << c.input;
        EXPECT_EQ(error_of(c.input, whole([](JsonReader& r) { r.read_f32(); })), c.f32) << c.input;
        EXPECT_EQ(error_of(c.input, whole([](JsonReader& r) { r.read_string(); })), c.string) << c.input;
    }
}

TEST(JsonReader, TypedReadValues) {
    // This is 2^128 - 1, the largest value, with all bits set; the blank in front is skipped.
    JsonReader u128(" 340282366920938463463374607431768211455");
    EXPECT_TRUE(u128.read_u128() == ~static_cast<unsigned __int128>(0));
    JsonReader f32("0.1");
    EXPECT_EQ(f32.read_f32(), 0.1f);
    // 1e39 is above the largest float, about 3.4e38, but a valid double. It becomes infinity
    // without an error, while 1e400 in the test before is refused.
    JsonReader big("1e39");
    EXPECT_TRUE(std::isinf(big.read_f32()));
    // Too small for the smallest float, so it becomes zero, again without an error.
    JsonReader tiny("1e-50");
    EXPECT_EQ(tiny.read_f32(), 0.0f);
    // The magnitude is one more than the largest positive 64-bit value, so the sign has to be
    // taken into account before the range is judged.
    JsonReader i64("-9223372036854775808");
    EXPECT_EQ(i64.read_i64(), std::numeric_limits<std::int64_t>::min());
    // The surrogates d83d and de00 combine to U+1F600, four bytes in UTF-8. An escaped slash is a
    // plain slash.
    JsonReader str("\"a\\u00e9\\ud83d\\ude00\\/\"");
    EXPECT_EQ(str.read_string(), "a\xC3\xA9\xF0\x9F\x98\x80/");
}

TEST(JsonReader, NarrowUnsigned) {
    auto read_u8 = [](const std::string& text) {
        JsonReader r(text);
        // The limit is inclusive: 255 passes and 256 does not. The name "u8" is there for the
        // error text. A fraction is refused by its form, so 10.0 fails although its value would
        // fit.
        r.read_uint(255, "u8");
        r.finish();
    };
    const ErrorCase cases[] = {
        {"255", ""},
        {"256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
        {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
        {"10.0", "invalid type: floating point `10`, expected u8 at line 1 column 4"},
        {"\"7\"", "invalid type: string \"7\", expected u8 at line 1 column 3"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(error_of(c.input, read_u8), c.expected) << c.input;
    }
}

TEST(JsonReader, StringWithoutEscapesIsAViewOfTheText) {
    const std::string text = "\"plain text\"";
    JsonReader reader(text);
    std::string scratch;
    // Without escapes the result points into the text, one byte in, just behind the opening quote,
    // and scratch is not used. The view is therefore valid just as long as the text it was read
    // from.
    const std::string_view s = reader.read_str(scratch);
    EXPECT_EQ(s, "plain text");
    EXPECT_EQ(s.data(), text.data() + 1);
    EXPECT_TRUE(scratch.empty());
}

// 127 levels are accepted and the 128th opening bracket is refused at its own position, before
// anything is known about the end of the text. With objects each level takes the 5 bytes of {"a":
// so the 128th brace is at 127 * 5 + 1 = 636.
TEST(JsonReader, DepthLimit) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(parse_error(nested(127)), "");
    EXPECT_EQ(parse_error(nested(128)), "recursion limit exceeded at line 1 column 128");
    EXPECT_EQ(parse_error(std::string(10000, '[')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 10000; ++i) objects += "{\"a\":";
    EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 636");
}

// Skipping must not depend on the call stack, since unknown fields may be nested as deep as the
// input likes. It still checks the syntax, but some errors differ from those of parsing: {"a":1,}
// is reported as a missing key and not as a trailing comma, and "1." as an invalid number.
TEST(JsonReader, SkipValueHasNoDepthLimit) {
    const std::string deep = std::string(10000, '[') + "{\"k\":[1,\"x\",null]}" + std::string(10000, ']');
    JsonReader reader(deep);
    reader.skip_value();
    // Succeeds if skip_value stopped exactly behind the outermost bracket.
    EXPECT_NO_THROW(reader.finish());

    const ErrorCase cases[] = {
        {std::string(10000, '['), "EOF while parsing a list at line 1 column 10000"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1,}", "key must be a string at line 1 column 8"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {"1.", "invalid number at line 1 column 2"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(error_of(c.input, [](const std::string& text) {
                      JsonReader r(text);
                      r.skip_value();
                      r.finish();
                  }),
                  c.expected)
            << c.input;
    }
}

// A small record read through the record helper: {a: u64, b: optional string}.
struct Pair {
    // Required: a record without it is an error, so the zero here is not a default for the input.
    std::uint64_t a = 0;
    // Empty when the field is missing as well as when it is null; the two cannot be told apart
    // afterwards.
    std::optional<std::string> b;
};

// The order matters twice: the index is what read_record hands to its callback, and it is the
// position of the field in the array form. The true on b allows it to be missing.
constexpr std::array<JsonField, 2> kPairFields = {{{"a"}, {"b", true}}};
// The name is used in error texts, as in "expected struct Pair with 2 elements".
constexpr JsonRecordShape kPairShape{"struct Pair", kPairFields};

Pair read_pair(const std::string& text) {
    JsonReader r(text);
    Pair p;
    // The callback is called with the reader standing at the value and has to read exactly that
    // value. Index 0 is a and 1 is b; keys the shape does not list do not get here.
    r.read_record(kPairShape, [&](std::size_t field) {
        if (field == 0) {
            p.a = r.read_u64();
        } else if (!r.read_null()) {
            p.b = r.read_string();
        }
    });
    // Has to come after the record, and is what reports the x behind {"a":1}.
    r.finish();
    return p;
}

// A record may be written as an object, with keys in any order and unknown ones skipped, or as an
// array with the values in field order. Skipped values are still checked, so the broken list under
// "zz" is an error. An array must have both elements, even though b may be missing from an object.
TEST(JsonReader, RecordForms) {
    const Pair obj = read_pair("{\"b\":\"x\",\"zz\":[1,{\"q\":null}],\"a\":5}");
    EXPECT_EQ(obj.a, 5u);
    EXPECT_EQ(obj.b, "x");
    const Pair arr = read_pair("[7,null]");
    EXPECT_EQ(arr.a, 7u);
    EXPECT_FALSE(arr.b.has_value());
    EXPECT_FALSE(read_pair("{\"a\":1}").b.has_value());

    const ErrorCase cases[] = {
        {"{}", "missing field `a` at line 1 column 2"},
        {"{\"b\":null} ", "missing field `a` at line 1 column 10"},
        {"{\"a\":1 , \"a\" :2}", "duplicate field `a` at line 1 column 13"},
        {"[1]", "invalid length 1, expected struct Pair with 2 elements at line 1 column 3"},
        {"[1,null,3]", "trailing characters at line 1 column 9"},
        {"[1,null,]", "trailing comma at line 1 column 9"},
        {"\"x\"", "invalid type: string \"x\", expected struct Pair at line 1 column 3"},
        {"{\"a\":1,\"zz\":[1,}", "expected value at line 1 column 16"},
        {"{\"a\":1} x", "trailing characters at line 1 column 9"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(error_of(c.input, [](const std::string& text) { read_pair(text); }), c.expected) << c.input;
    }
}

// One name stands alone, two are joined by "or", and from three on the list begins with "one of".
TEST(JsonReader, UnknownVariantMessages) {
    constexpr std::array<std::string_view, 3> variants = {"A", "B", "C"};
    EXPECT_EQ(json_one_of(std::span(variants).first(1)), "`A`");
    EXPECT_EQ(json_one_of(std::span(variants).first(2)), "`A` or `B`");
    EXPECT_EQ(json_one_of(variants), "one of `A`, `B`, `C`");
    const std::string err = error_of("\"D\"", [&](const std::string& text) {
        JsonReader r(text);
        // The callback does nothing because the name is not in the list; the error is the result
        // under test.
        r.read_enum(variants, [](std::size_t, bool) {});
    });
    EXPECT_EQ(err, "unknown variant `D`, expected one of `A`, `B`, `C` at line 1 column 3");
}

TEST(JsonValue, ParsesAllTypes) {
    // The key b occurs twice, so three members remain, and the last value wins even though it has
    // another type than the first.
    const JsonValue v = JsonValue::parse(
        " {\"b\":[1,-2,2.5,true,null,\"s\"],\"a\":{\"x\":18446744073709551615},\"b\":\"last\",\"big\":1e20} ");
    ASSERT_TRUE(v.is_object());
    const auto& members = v.as_object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members.begin()->first, "a");  // byte order
    EXPECT_EQ(v.find("b")->as_string(), "last");  // a repeated key keeps its last value
    EXPECT_EQ(v.pointer("/a/x")->as_u64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(v.find("big")->as_f64(), 1e20);
    // 1e20 was read as a double. as_u64 answers with an empty optional and neither throws nor
    // converts.
    EXPECT_FALSE(v.find("big")->as_u64().has_value());
    // The writer goes by the kind of number that was read: the integer keeps its 20 digits, the
    // double comes out in exponent form.
    EXPECT_EQ(to_json(v), "{\"a\":{\"x\":18446744073709551615},\"b\":\"last\",\"big\":1e+20}");

    const JsonValue arr = JsonValue::parse("[1,-2,2.5,true,null,\"s\",[],{}]");
    EXPECT_EQ(arr.pointer("/1")->as_i64(), -2);
    EXPECT_EQ(arr.pointer("/2")->as_f64(), 2.5);
    EXPECT_TRUE(arr.pointer("/3")->as_bool());
    EXPECT_TRUE(arr.pointer("/4")->is_null());
    EXPECT_EQ(arr.pointer("/5")->as_str(), "s");
    EXPECT_FALSE(arr.pointer("/0")->as_str().has_value());
    EXPECT_EQ(to_json(arr), "[1,-2,2.5,true,null,\"s\",[],{}]");
}

// The lookups follow JSON Pointer: "~1" stands for a slash and "~0" for a tilde inside a key. The
// empty pointer is the value itself, while "/" asks for the member whose key is empty.
TEST(JsonValue, PointerLookups) {
    const JsonValue v = JsonValue::parse("{\"a\":[{\"b\":1}],\"c/d\":2,\"e~f\":3,\"\":4}");
    EXPECT_EQ(v.pointer(""), &v);
    EXPECT_EQ(v.pointer("/a/0/b")->as_u64(), 1u);
    EXPECT_EQ(v.pointer("/c~1d")->as_u64(), 2u);
    EXPECT_EQ(v.pointer("/e~0f")->as_u64(), 3u);
    EXPECT_EQ(v.pointer("/")->as_u64(), 4u);
    // A path that leads nowhere gives a null pointer and no error. That includes a missing first
    // slash, an index with a leading zero, the "-" for the place behind the last element, an
    // unknown tilde escape, and a step into a plain number.
    for (const char* missing : {"a", "/a/1", "/a/01", "/a/-", "/a/0/b/c", "/x", "/e~2f", "/a/x"}) {
        EXPECT_EQ(v.pointer(missing), nullptr) << missing;
    }
}

TEST(JsonWriter, StringEscapes) {
    std::string out;
    // Quote, backslash and the characters below 0x20 are escaped, with the short form where JSON
    // has one. The slash, 0x7f and the two bytes of the é go out as they are.
    write_json_string(out, std::string("q\"b\\s/\b\f\n\r\t\x01\x1b\x1f\x7f\xC3\xA9", 17));
    EXPECT_EQ(out, "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001b\\u001f\x7f\xC3\xA9\"");
    out.clear();
    // The length is given because a view made from the bare literal would end before the NUL.
    write_json_string(out, std::string_view("\0", 1));
    EXPECT_EQ(out, "\"\\u0000\"");
}

TEST(JsonWriter, LongStringsEscapeEveryByteWhereverItStands) {
    // Texts long enough for the eight-byte scan, with an escape at every position and at both
    // ends of a word: the same as escaping byte by byte, and read back to the same text.
    const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789 \xC3\xA9\x7f";
    for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\t'}) {
        // The text has 40 bytes: 26 letters, 10 digits, a blank, two bytes of é and 0x7f. So the
        // special character is put before each of them, apart from the second byte of é, where it
        // would split the character.
        for (std::size_t at = 0; at < 40; ++at) {
            if ((static_cast<unsigned char>(plain[at]) & 0xC0) == 0x80) continue;  // inside a character
            std::string text = plain;
            text.insert(at, 1, special);
            std::string expected = "\"";
            for (const char c : text) {
                std::string one;
                // Writing one byte at a time leaves no run for the fast scan, which makes this the
                // reference result. The quotes around each piece are cut off before it is joined.
                write_json_string(one, std::string_view(&c, 1));
                expected += one.substr(1, one.size() - 2);
            }
            expected += '"';
            std::string out;
            write_json_string(out, text);
            EXPECT_EQ(out, expected) << at;
            // Starts with an x to show that the body is appended to what is there and gets no
            // quotes.
            std::string body = "x";
            write_json_string_body(body, text);
            EXPECT_EQ(body, "x" + expected.substr(1, expected.size() - 2));
            EXPECT_EQ(JsonValue::parse(out).as_string(), text);
        }
    }
}

// The shortest digits that identify the float are written, with ".0" for whole numbers so that
// they stay floating point. Plain notation runs from 0.000001 up to below 1e13; outside it an
// exponent is used. 123456792 comes out as 123456790.0, since eight digits are enough to identify
// it and the rest is filled with a zero. JSON has no infinity or NaN, so both become null.
TEST(JsonWriter, FloatLayout) {
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {0.25f, "0.25"},
        {0.35f, "0.35"},
        {12.25f, "12.25"},
        {1500.0f, "1500.0"},
        {-2.5f, "-2.5"},
        {0.0000015f, "0.0000015"},
        {0.000001f, "0.000001"},
        {1e-7f, "1e-7"},
        {1.5e-7f, "1.5e-7"},
        {1e12f, "1000000000000.0"},
        {1.5e13f, "1.5e+13"},
        {1e13f, "1e+13"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {0.1f, "0.1"},
        {16777216.0f, "16777216.0"},
        {16777218.0f, "16777218.0"},
        {123456792.0f, "123456790.0"},
        {std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& [value, expected] : cases) {
        std::string out;
        write_json_f32(out, value);
        EXPECT_EQ(out, expected);
    }
}

TEST(JsonWriter, DoubleLayoutAndIntegers) {
    // Doubles change to an exponent at other sizes than floats: 1e15 is still plain and 1e16 is
    // not, and 0.000001 already has an exponent here.
    const std::pair<double, const char*> cases[] = {
        {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {0.00001, "0.00001"}, {0.000001, "1e-6"},
        {0.1, "0.1"},                 {-1.5e300, "-1.5e+300"},
    };
    for (const auto& [value, expected] : cases) {
        std::string out;
        write_json_f64(out, value);
        EXPECT_EQ(out, expected);
    }
    // The plain form has no exponent at either end and no ".0", but it keeps the sign of a
    // negative zero.
    EXPECT_EQ(format_plain_double(1e20), "100000000000000000000");
    EXPECT_EQ(format_plain_double(1.4e-6), "0.0000014");
    EXPECT_EQ(format_plain_double(-0.0), "-0");

    std::string out;
    // The writers append to the same string, so three numbers and their commas build up one text.
    write_json_u64(out, std::numeric_limits<std::uint64_t>::max());
    out += ',';
    write_json_u128(out, ~static_cast<unsigned __int128>(0));
    out += ',';
    write_json_u128(out, 0);
    EXPECT_EQ(out, "18446744073709551615,340282366920938463463374607431768211455,0");
}

// Whole numbers are written as their digits say, in both widths and plain: every one up to 70000,
// then others up to where floats stop holding every whole number and past it, negative as well.
TEST(JsonWriter, WholeNumbersAreWrittenAsTheirShortestDigits) {
    std::vector<double> wholes;
    for (int n = 1; n <= 70000; ++n) wholes.push_back(n);
    // Grows by a little over a third each time, which reaches 4e7 in a few steps while hitting
    // numbers of irregular digits; floor makes them whole.
    for (double n = 70001; n < 4e7; n = n * 1.37 + 1) wholes.push_back(std::floor(n));
    // Picks the neighbours of 2^24, where floats begin to skip whole numbers, and 2^53 - 1, the
    // last value before doubles reach that point.
    for (const double n : {16777215.0, 16777216.0, 16777218.0, 123456792.0, 9007199254740991.0}) wholes.push_back(n);
    const auto shortest = [](auto value) {
        char buf[64];
        // Without a precision to_chars gives the fewest digits that read back as the same value,
        // and fixed rules out an exponent. It works for both widths, so each writer is compared in
        // its own type.
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        return std::string(buf, res.ptr);
    };
    for (const double whole : wholes) {
        for (const double n : {whole, -whole}) {
            // Narrowing may round a large number, so the float checks below use f and not n.
            const auto f = static_cast<float>(n);
            std::string out32;
            write_json_f32(out32, f);
            // Above 2^24 a float's shortest digits are not its whole value's: the rows of FloatLayout.
            if (std::fabs(f) < 16777216.0f) EXPECT_EQ(out32, shortest(f) + ".0") << n;
            std::string out64;
            write_json_f64(out64, n);
            EXPECT_EQ(out64, shortest(n) + ".0") << n;
            EXPECT_EQ(format_plain_double(n), shortest(n)) << n;
        }
    }
}

TEST(JsonWriter, FloatRoundTrip) {
    // Every written float reads back as the same 32-bit value.
    const float samples[] = {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1.17549435e-38f, 123456.79f, 7e-10f, 0.5f, 2e22f};
    for (const float f : samples) {
        std::string out;
        write_json_f32(out, f);
        JsonReader reader(out);
        EXPECT_EQ(reader.read_f32(), f) << out;
    }
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

// A JSON string body of `lines` repeated to past the size that is read in pieces, then `tail`.
std::string long_body(std::string_view lines, std::string_view tail) {
    // Whole copies of `lines` are added, so no escape is cut in two, and the body ends up at least
    // 1 MiB above the minimum. Each case is therefore large enough, and one that is not read in
    // pieces has been turned down because of its content.
    std::string body;
    while (body.size() < kJsonStringPiecesMinBytes + (std::size_t{1} << 20)) body += lines;
    return body + std::string(tail);
}

// Large string bodies can be unescaped in parallel by cutting them at escaped line feeds. An "n"
// after backslashes is a line feed just when their number is odd: two or four are escaped
// backslashes before a plain letter, while one or three end in a real line feed escape. A cut
// after the wrong kind would still look plausible, so the second case mixes them.
TEST(JsonStringPieces, ReadsAsTheReaderInOrderOrLeavesItToIt) {
    ThreadPool pool(4);
    struct Case {
        // The text between the quotes, still escaped; line feeds in it are a backslash and an n.
        std::string body;
        bool in_pieces;
    };
    const std::vector<Case> cases = {
        {long_body("a line with a \\\"quote\\\" a \\\\ a \\/ a\\ttab and \u00e9\\n", ""), true},
        // Escaped backslashes before an "n": never a place to cut.
        {long_body("\\\\n\\\\\\\\n x\\n\\\\\\n", "end"), true},
        {long_body("line\\r\\n", "\\b\\f"), true},
        // Left to the reader in order: a long escape, errors late in the text, no line feed.
        {long_body("line\\n", "\\u00e9"), false},
        {long_body("line\\n", "\\x"), false},
        {long_body("line\\n", "\x01"), false},
        {long_body("line\\n", "\xff"), false},
        {long_body("one long line ", ""), false},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const std::string& body = cases[c].body;
        std::string out;
        // False is not an error but means that the ordinary reader has to do the work. It then
        // also reports a bad escape or byte with the right position, and out has to be left empty
        // for it.
        const bool read = unescape_json_string_in_pieces(body, out, pool);
        EXPECT_EQ(read, cases[c].in_pieces) << c;
        if (!read) {
            EXPECT_TRUE(out.empty()) << c;
            continue;
        }
        // The quotes are put back because the reader expects a complete JSON string; its result is
        // what the pieces are measured against.
        const std::string json = "\"" + body + "\"";
        EXPECT_TRUE(JsonReader(json).read_string() == out) << c;
    }
}

}  // namespace
}  // namespace brevora
