// Tests of the output record's JSON text and of reading it back.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <string>
#include <vector>

#include "core/output_record/compression_output.hpp"
#include "core/utils/json/json_error.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

// Pins the exact JSON text of an output record, then feeds that text and altered copies of it to
// the readers. Small cases compare the whole written string, the whole record or the whole error
// message with its line and column. Large cases spell out few results. They build records of
// several megabytes, damage one spot, and require read_compression_record to give what
// read_compression_record_in_order gives, both turned into one string by reading().
// sample_record() is the shared starting point, so its values reappear inside several of the
// expected strings.
constexpr const char* kEmptyDictionary =
    "{\"paths\":{},\"packages\":{},\"macros\":{},\"files\":{},\"directories\":{},\"flags\":{},\"custom\":{},"
    "\"aliases\":{}}";

// The values here are repeated by hand in the expected text of FullRecord and in both input texts
// of MemberOrderFormsAndUnknownMembers, so a change here must be made there too. order_info and
// source_encoding stay unset; tests that need them set them on a copy.
CompressionOutput sample_record() {
    CompressionOutput out;
    out.tokens = {Token::make_text("line\tone\n"), Token::make_dict_ref("$P1/x"),
                  Token::make_marker(MarkerKind::LogLine, "v\x01\xC3\xA9")};
    out.dictionary.paths = {{"$P1", "/src/a"}, {"$P2", "/src/b"}};
    out.dictionary.macros = {{"$M1", "repeated line\n"}};
    // Unlike the other maps, custom has two levels, a group name and then that group's own keys
    // and values.
    out.dictionary.custom = {{"ips", {{"$I1", "10.0.0.1"}}}};
    CompressionMetadata& m = out.metadata;
    m.original_size = 100;
    m.compressed_size = 25;
    m.original_tokens = 25;
    m.compressed_tokens = 8;
    // The figures agree with each other: 25 - 8 = 17 tokens saved, 25 / 100 = 0.25 and 8 / 25 =
    // 0.32. The value 0.32f has no exact binary form, so writing it as 0.32 also shows that the
    // ratio is printed as a float and not widened to a double with more digits.
    m.token_savings = 17;
    m.compression_ratio = 0.25f;
    m.token_ratio = 0.32f;
    m.slice_count = 4;
    // 2 to the power 100 does not fit in 64 bits, so a writer or reader that narrowed the value
    // would be caught. The cast has to come before the shift, since shifting a plain int by 100 is
    // undefined.
    m.processing_time_ms = static_cast<unsigned __int128>(1) << 100;
    m.base_timestamp = "2024-05-01T10:00:00Z";
    return out;
}

// An empty result means that the read succeeded. An exception other than JsonError is not caught
// here and fails the calling test.
std::string read_error(const std::string& json) {
    try {
        read_compression_output(json);
    } catch (const JsonError& e) {
        return e.what();
    }
    return "";
}

TEST(CompressionOutputWrite, EmptyRecord) {
    const CompressionOutput out;
    // Shows how unset values are written: both ratios default to 1.0 and keep their decimal point,
    // order_info and base_timestamp appear as null, and source_encoding is left out altogether.
    EXPECT_EQ(write_compression_output(out),
              std::string("{\"tokens\":[],\"dictionary\":") + kEmptyDictionary +
                  ",\"metadata\":{\"original_size\":0,\"compressed_size\":0,\"original_tokens\":0,"
                  "\"compressed_tokens\":0,\"token_savings\":0,\"compression_ratio\":1.0,\"token_ratio\":1.0,"
                  "\"slice_count\":0,\"processing_time_ms\":0,\"order_info\":null,\"base_timestamp\":null}}");
}

TEST(CompressionOutputWrite, FullRecord) {
    EXPECT_EQ(write_compression_output(sample_record()),
              "{\"tokens\":[{\"Text\":\"line\\tone\\n\"},{\"DictRef\":\"$P1/x\"},"
              "{\"Marker\":{\"kind\":\"LogLine\",\"value\":\"v\\u0001\xC3\xA9\"}}],"
              "\"dictionary\":{\"paths\":{\"$P1\":\"/src/a\",\"$P2\":\"/src/b\"},\"packages\":{},"
              "\"macros\":{\"$M1\":\"repeated line\\n\"},\"files\":{},\"directories\":{},\"flags\":{},"
              "\"custom\":{\"ips\":{\"$I1\":\"10.0.0.1\"}},\"aliases\":{}},"
              "\"metadata\":{\"original_size\":100,\"compressed_size\":25,\"original_tokens\":25,"
              "\"compressed_tokens\":8,\"token_savings\":17,\"compression_ratio\":0.25,\"token_ratio\":0.32,"
              "\"slice_count\":4,\"processing_time_ms\":1267650600228229401496703205376,\"order_info\":null,"
              "\"base_timestamp\":\"2024-05-01T10:00:00Z\"}}");
}

TEST(CompressionOutputWrite, MetadataOptionalMembers) {
    CompressionMetadata m;
    // The largest finite float must come out in its shortest form that reads back unchanged,
    // 3.4028235e+38, with a plus sign in the exponent. The small ratio, 1e-7, gets no decimal
    // point, unlike 1.0.
    m.compression_ratio = std::numeric_limits<float>::max();
    m.token_ratio = 1e-7f;
    m.order_info = OrderInfo{3};
    // Once set, source_encoding is written as the last member.
    m.source_encoding = "utf-16le";
    std::string out;
    write_metadata_json(out, m);
    EXPECT_EQ(out,
              "{\"original_size\":0,\"compressed_size\":0,\"original_tokens\":0,\"compressed_tokens\":0,"
              "\"token_savings\":0,\"compression_ratio\":3.4028235e+38,\"token_ratio\":1e-7,\"slice_count\":0,"
              "\"processing_time_ms\":0,\"order_info\":{\"context_groups\":3},\"base_timestamp\":null,"
              "\"source_encoding\":\"utf-16le\"}");
}

TEST(CompressionOutputWrite, TokenList) {
    std::string out;
    // The marker's value looks like JSON but must stay a quoted string and not become a nested
    // object. The empty text must still yield a token.
    write_tokens_json(out, {Token::make_marker(MarkerKind::JsonBlock, "{}"), Token::make_text("")});
    EXPECT_EQ(out, "[{\"Marker\":{\"kind\":\"JsonBlock\",\"value\":\"{}\"}},{\"Text\":\"\"}]");
}

TEST(CompressionOutputRead, RoundTrip) {
    const CompressionOutput record = sample_record();
    EXPECT_EQ(read_compression_output(write_compression_output(record)), record);

    CompressionOutput with_options = record;
    with_options.metadata.order_info = OrderInfo{7};
    with_options.metadata.source_encoding = "latin-1";
    // The two ratios sit at the ends of the normal float range: the largest finite value and the
    // smallest normal one. Both must survive the way through decimal text without losing a bit.
    with_options.metadata.compression_ratio = std::numeric_limits<float>::max();
    with_options.metadata.token_ratio = 1.1754944e-38f;
    EXPECT_EQ(read_compression_output(write_compression_output(with_options)), with_options);
}

// What reading a record gives: the record, or the error's message.
template <class Read>
std::string reading(Read read, const std::string& json) {
    // Turning either outcome into a string lets two readers be compared with one equality, whether
    // they succeed or fail. The two cannot be mixed up, because a written record begins with a
    // brace and a failure with "error: ".
    try {
        const CompressionRecordView record = read(json);
        CompressionOutput out;
        // The record holds TokenView items, while the writer takes a CompressionOutput with Token
        // items, so each text is copied into a string of its own while the record is still in
        // scope.
        for (const TokenView& token : record.tokens) {
            out.tokens.push_back(Token{token.kind, token.marker_kind, std::string(token.text)});
        }
        out.dictionary = record.dictionary;
        out.metadata = record.metadata;
        return write_compression_output(out);
    } catch (const JsonError& e) {
        return std::string("error: ") + e.what();
    }
}

TEST(CompressionOutputRead, LargeRecordsReadInParallelAsInOrder) {
    // A record of many megabytes is read side by side: tokens in ranges, the dictionary beside.
    CompressionOutput big = sample_record();
    // The texts are chosen to mislead a search for token borders: escaped quotes and backslashes,
    // an empty string, and a marker value full of brackets and braces that must not count as
    // structure.
    const std::vector<Token> forms = {Token::make_text("quote \" and backslash \\ and \u00e9 \x01\n"),
                                      Token::make_text(""), Token::make_dict_ref("$M1"),
                                      Token::make_marker(MarkerKind::LogLine, "[ } ] {"), Token::make_text("plain line\n")};
    for (std::size_t i = 0; big.tokens.size() < 400000; ++i) big.tokens.push_back(forms[i % forms.size()]);
    const std::string json = write_compression_output(big);
    // Guards the premise of the test: should the record shrink to 9 MiB or less, the test stops
    // here instead of going on with a record too small for its purpose.
    ASSERT_GT(json.size(), std::size_t{9} << 20);
    EXPECT_EQ(read_compression_output(json), big);

    // Faults in every part give the error the reading in order gives.
    const std::size_t middle = json.find("{\"Text\":\"plain", json.size() / 2);
    const std::size_t last = json.rfind("{\"Text\":\"plain");
    // Works on a fresh copy each time, so the offsets found in json stay valid and the changes do
    // not add up. replace() returns a reference to the local copy, but the lambda's deduced return
    // type is std::string, so the caller gets a value.
    const auto replaced = [&](std::size_t at, std::size_t length, std::string_view by) {
        std::string copy = json;
        return copy.replace(at, length, by);
    };
    // Not all variants are faulty: extra white space between tokens or around the record is valid
    // JSON and should give a record. The misnamed member comes out as "Metadatametadata", because
    // just the comma and opening quote are replaced and the old name stays behind.
    const std::vector<std::string> variants = {
        replaced(middle + 10, 1, "\x01"),                          // a control character in a text
        replaced(middle + 10, 1, "\\x"),                          // an unknown escape
        replaced(middle + 10, 1, "\xff"),                          // not UTF-8
        replaced(middle + 10, 1, "\""),                            // a text that ends early
        replaced(middle + 2, 1, "X"),                               // an unknown variant
        replaced(middle - 1, 1, ""),                                // two tokens without a comma
        replaced(middle - 1, 1, ", "),                              // white space between tokens
        replaced(last, 0, "{\"DictRef\":\"$M1\"}]"),            // the array closed early
        replaced(json.find(",\"metadata\":"), 2, ",\"Metadata"),  // a misnamed member
        replaced(json.find("\"macros\":{") + 10, 0, "\"$M0\":7,"), // a value of the wrong type
        json + "x",                                                // trailing characters
        json + " \n",                                             // trailing white space
        json.substr(0, json.size() * 2 / 3),                       // cut short
        "\n" + json,                                              // white space before
        "{\"tokens\":[" + [] {                                    // objects too short for tokens
            // Each further object adds three bytes, so passing 9 MiB takes about 3.1 million of
            // them. The shortest real token, {"Text":""}, needs 11 bytes, so this text holds far
            // more elements for its size than a valid record could.
            std::string empties = "{}";
            while (empties.size() < (std::size_t{9} << 20)) empties += ",{}";
            return empties;
        }() + "],\"dictionary\":{},\"metadata\":{}}",
    };
    for (std::size_t v = 0; v < variants.size(); ++v) {
        // The in-order reader serves as the reference, so no expected message is written out.
        // Variant and position of the error must both agree, as the message contains the line and
        // column.
        EXPECT_TRUE(testing_support::same_long_text(reading(read_compression_record, variants[v]),
                                                    reading(read_compression_record_in_order, variants[v])))
            << "variant " << v;
    }
}

TEST(CompressionOutputRead, LongTokenTextsReadAsShortOnesAre) {
    // Texts of megabytes, with escapes throughout, at the end only, or none, alone in a small
    // record (read in order) or among many tokens (read side by side).
    std::string lines;
    while (lines.size() < (std::size_t{3} << 20)) lines += "a line with a \"quote\" and a tab\t\n";
    // Without any character that needs escaping, this text can be extended to give the cases of no
    // escape at all, one escape as the very last character, and a two-byte character followed by a
    // control byte.
    const std::string plain(std::size_t{2} << 20, 'p');
    const std::vector<std::string> texts = {lines, plain + "\n", plain, plain + "\u00e9\x01"};
    for (const bool many : {false, true}) {
        CompressionOutput record = sample_record();
        for (const std::string& text : texts) record.tokens.push_back(Token::make_text(text));
        // With many false the loop body never runs and the record keeps seven tokens, three from
        // the sample and four long ones. With many true it is filled up to 400000 with short
        // references, $M0 to $M8 in turn.
        for (std::size_t i = 0; many && record.tokens.size() < 400000; ++i) {
            record.tokens.push_back(Token::make_dict_ref("$M" + std::to_string(i % 9)));
        }
        const std::string json = write_compression_output(record);
        EXPECT_TRUE(read_compression_output(json) == record) << "many tokens: " << many;
        EXPECT_TRUE(testing_support::same_long_text(reading(read_compression_record, json),
                                                    reading(read_compression_record_in_order, json)));
    }
    // Faults within a long text are found as anywhere else.
    CompressionOutput record = sample_record();
    record.tokens.push_back(Token::make_text(lines));
    const std::string json = write_compression_output(record);
    // The long text is the last token and makes up nearly all of the document, so a search from
    // the halfway point lands well inside that string.
    const std::size_t inside = json.find("a line with", json.size() / 2);
    // The first three entries replace the letter a at that offset, and the last cuts the document
    // there, leaving the string open. The second puts in two characters, a backslash and an x,
    // which JSON does not know as an escape.
    const std::vector<std::pair<std::string, std::string>> faults = {
        {json.substr(0, inside) + "\x01" + json.substr(inside + 1), "control character"},
        {json.substr(0, inside) + "\\x" + json.substr(inside + 1), "invalid escape"},
        {json.substr(0, inside) + "\xff" + json.substr(inside + 1), "invalid unicode code point"},
        {json.substr(0, inside), "EOF while parsing a string"},
    };
    for (const auto& [faulty, message] : faults) {
        // Only the start of the message is compared, since a position follows it. Output on
        // failure is cut to 120 characters because a read that wrongly succeeds would return
        // megabytes of text.
        const std::string read = reading(read_compression_record, faulty);
        EXPECT_TRUE(read.starts_with("error: " + message)) << read.substr(0, 120);
    }
}

TEST(CompressionOutputRead, TextsOfManyMegabytesReadInPiecesAsInOrder) {
    // A text long enough to be read in pieces side by side, between other tokens; a fault late
    // in it is reported where it stands.
    std::string lines;
    while (lines.size() < (std::size_t{10} << 20)) lines += "a \"quoted\" line\t\\ \u00e9 \\n\n";
    // The lines hold a lone backslash, and also a backslash followed by the letter n right before
    // a real newline. In JSON these become \\n and \n, so a reader that begins a piece in the
    // middle must work out whether a backslash starts an escape or is itself the escaped
    // character.
    CompressionOutput record = sample_record();
    record.tokens.insert(record.tokens.begin() + 1, Token::make_text(lines));
    record.tokens.push_back(Token::make_text(lines + "end"));
    const std::string json = write_compression_output(record);
    EXPECT_TRUE(read_compression_output(json) == record);
    // Searches for the escaped form, with a backslash before the quote, as it stands in the JSON.
    // The last match lies in the final token, close to the end of the document.
    const std::size_t inside = json.rfind("a \\\"quoted");
    const std::string faulty = json.substr(0, inside) + "\x01" + json.substr(inside + 1);
    EXPECT_EQ(reading(read_compression_record, faulty),
              fmt::format("error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column {}",
                          inside + 1));
}

TEST(CompressionOutputRead, LargeMapsOfLargeRecordsReadInRangesAsInOrder) {
    // A large map of a record read side by side is read in ranges, whose members are then moved
    // into one map; duplicates, keys out of order and faults read as in order.
    CompressionOutput big = sample_record();
    // Replaces the sample's own $M1 and adds the rest. Each seventh value contains a quote, a
    // backslash, a two-byte character and a newline, so values with and without escapes are mixed
    // throughout the map.
    for (std::size_t i = 1; i <= 30000; ++i) {
        big.dictionary.macros["$M" + std::to_string(i)] = "line " + std::to_string(i) + (i % 7 == 0 ? " \"q\" \\ \u00e9\n" : "");
    }
    for (std::size_t i = 0; big.tokens.size() < 500000; ++i) big.tokens.push_back(Token::make_text("plain line of text\n"));
    const std::string json = write_compression_output(big);
    ASSERT_GT(json.size(), std::size_t{9} << 20);
    EXPECT_EQ(read_compression_output(json), big);

    const std::size_t macros = json.find("\"macros\":{") + 10;
    // In byte order the keys starting with $M1 come first and those starting with $M2 next, 11111
    // of each among the 30000. Halfway through the map is therefore among the $M2 keys, and the
    // offset is that of a key's opening quote; the comma before it is at middle - 1.
    const std::size_t middle = json.find("\"$M2", macros + (json.find("}", macros) - macros) / 2);
    // $M9999 sorts after all the other keys up to $M30000, because digits are compared as
    // characters. With keys written in that order, the next closing brace ends the map; the value
    // in between contains no brace.
    const std::size_t end = json.find('}', json.find("\"$M9999\""));
    const auto replaced = [&](std::size_t at, std::size_t length, std::string_view by) {
        std::string copy = json;
        return copy.replace(at, length, by);
    };
    // Offsets refer to the unchanged json. In the last variant the missing brace makes the
    // following "files" member look like one more macro, whose value is an object where a string
    // is expected.
    const std::vector<std::string> variants = {
        replaced(end, 0, ",\"$M1\":\"later\",\"$M0\":\"last\""),  // a duplicate and a key out of order at the end
        replaced(middle, 0, "\"$M1\":\"again\",\"$M9\":\"x\","),   // and in the middle
        replaced(macros + 1, 0, "\"$M99999\":\"first\","),          // a first key after all others
        replaced(middle + 1, 1, "\\q"),                              // an unknown escape in a key
        replaced(middle, 0, "\"$Mx\"\"y\","),                          // a member without a colon
        replaced(middle, 0, "\"$Mx\":7,"),                            // a value of the wrong type
        replaced(middle, 0, " "),                                     // white space between members
        replaced(middle - 1, 1, ""),                                  // two members without a comma
        replaced(end, 1, ""),                                         // the map not closed
    };
    for (std::size_t v = 0; v < variants.size(); ++v) {
        EXPECT_TRUE(testing_support::same_long_text(reading(read_compression_record, variants[v]),
                                                    reading(read_compression_record_in_order, variants[v])))
            << "variant " << v;
    }
}

TEST(CompressionOutputRead, MemberOrderFormsAndUnknownMembers) {
    const CompressionOutput expected = sample_record();
    const std::string reversed =
        "\n{ \"metadata\" : {\"base_timestamp\":\"2024-05-01T10:00:00Z\",\"order_info\":null,"
        "\"processing_time_ms\":1267650600228229401496703205376,\"slice_count\":4,\"token_ratio\":0.32,"
        "\"compression_ratio\":0.25,\"token_savings\":17,\"compressed_tokens\":8,\"original_tokens\":25,"
        "\"compressed_size\":25,\"original_size\":100,\"note\":{\"deep\":[[[1,{\"x\":null}]]]}},"
        "\"dictionary\":{\"aliases\":{},\"custom\":{\"ips\":{\"$I1\":\"10.0.0.1\"}},\"flags\":{},"
        "\"directories\":{},\"files\":{},\"macros\":{\"$M1\":\"repeated line\\n\"},\"packages\":{},"
        "\"paths\":{\"$P2\":\"/src/b\",\"$P1\":\"/old\",\"$P1\":\"/src/a\"}},"
        "\"tokens\":[{\"Text\":\"line\\tone\\n\"},{\"DictRef\":\"$P1/x\"},"
        "{\"Marker\":[{\"LogLine\":null},\"v\\u0001\\u00e9\"]}],\"extra\":true}\r\n";
    EXPECT_EQ(read_compression_output(reversed), expected);

    // Structs may also be given as arrays, with values in the order in which the writer puts the
    // members: three for the record, eight for the dictionary, twelve for the metadata. The maps
    // inside the dictionary remain objects. The final null stands for source_encoding, which the
    // writer would omit.
    const std::string positional =
        "[[{\"Text\":\"line\\tone\\n\"},{\"DictRef\":\"$P1/x\"},{\"Marker\":{\"value\":\"v\\u0001\xC3\xA9\","
        "\"kind\":\"LogLine\"}}],[{\"$P1\":\"/src/a\",\"$P2\":\"/src/b\"},{},{\"$M1\":\"repeated line\\n\"},{},{},"
        "{},{\"ips\":{\"$I1\":\"10.0.0.1\"}},{}],[100,25,25,8,17,0.25,0.32,4,1267650600228229401496703205376,"
        "null,\"2024-05-01T10:00:00Z\",null]]";
    EXPECT_EQ(read_compression_output(positional), expected);
}

TEST(CompressionOutputRead, MarkerForms) {
    const std::string prefix = "{\"tokens\":[";
    // Metadata is given by position to keep the text short. Its two ratios are the integers 1 and
    // 1, so whole numbers must be accepted for floats.
    const std::string suffix = std::string("],\"dictionary\":") + kEmptyDictionary +
                               ",\"metadata\":[0,0,0,0,0,1,1,0,0,null,null,null]}";
    const Token expected = Token::make_marker(MarkerKind::CodeBlock, "x");
    // The marker can be an object or an array, and its kind a plain string or an object with the
    // name as key and null as value. All three spellings must give the same token.
    for (const char* token : {"{\"Marker\":{\"kind\":\"CodeBlock\",\"value\":\"x\"}}",
                              "{\"Marker\":[\"CodeBlock\",\"x\"]}",
                              "{\"Marker\":{\"kind\":{\"CodeBlock\":null},\"value\":\"x\"}}"}) {
        const CompressionOutput out = read_compression_output(prefix + token + suffix);
        // Has to be an ASSERT, as the next line reads element 0, which does not exist if the list
        // is empty.
        ASSERT_EQ(out.tokens.size(), 1u) << token;
        EXPECT_EQ(out.tokens[0], expected) << token;
    }
}

TEST(CompressionOutputRead, Errors) {
    struct Case {
        std::string json;
        std::string expected;
    };
    // Reading stops at the first fault in text order, so most inputs can leave out later members.
    // A missing member is noticed at the closing brace: {"tokens":[]} has 13 characters and fails
    // at column 13. The column depends on the check: -1 for original_size is read whole and then
    // refused, at its last digit in column 43, while for processing_time_ms the minus sign itself
    // is refused, in column 47.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{}", "missing field `tokens` at line 1 column 2"},
        {"{\"tokens\":[]}", "missing field `dictionary` at line 1 column 13"},
        {"{\"tokens\":[],\"dictionary\":{},\"metadata\":{}}", "missing field `paths` at line 1 column 28"},
        {"[]", "invalid length 0, expected struct CompressionOutput with 3 elements at line 1 column 2"},
        {"null", "invalid type: null, expected struct CompressionOutput at line 1 column 4"},
        {"{\"tokens\":{}}", "invalid type: map, expected a sequence at line 1 column 10"},
        {"{\"tokens\":[\"Text\"]}", "invalid type: unit variant, expected newtype variant at line 1 column 18"},
        {"{\"tokens\":[\"Marker\"]}", "invalid type: unit variant, expected struct variant at line 1 column 20"},
        {"{\"tokens\":[\"Foo\"]}",
         "unknown variant `Foo`, expected one of `Text`, `DictRef`, `Marker` at line 1 column 16"},
        {"{\"tokens\":[{\"Text\":\"a\",\"DictRef\":\"b\"}]}", "expected value at line 1 column 22"},
        {"{\"tokens\":[{}]}", "expected value at line 1 column 13"},
        {"{\"tokens\":[null]}", "expected value at line 1 column 12"},
        {"{\"tokens\":[5]}", "expected value at line 1 column 12"},
        {"{\"tokens\":[[]]}", "expected value at line 1 column 12"},
        {"{\"tokens\":[{\"Text\":5}]}", "invalid type: integer `5`, expected a string at line 1 column 20"},
        {"{\"tokens\":[{\"Marker\":{\"kind\":\"Codeblock\",\"value\":\"x\"}}]}",
         "unknown variant `Codeblock`, expected one of `StackFrame`, `LogLine`, `HtmlBlock`, `CodeBlock`, "
         "`JsonBlock` at line 1 column 40"},
        {"{\"tokens\":[{\"Marker\":{\"kind\":{\"CodeBlock\":1},\"value\":\"x\"}}]}",
         "invalid type: integer `1`, expected unit at line 1 column 43"},
        {"{\"tokens\":[{\"Marker\":{\"kind\":5,\"value\":\"x\"}}]}", "expected value at line 1 column 30"},
        {"{\"tokens\":[{\"Marker\":{\"kind\":\"LogLine\"}}]}", "missing field `value` at line 1 column 39"},
        {"{\"tokens\":[{\"Marker\":[\"LogLine\"]}]}",
         "invalid length 1, expected struct variant Token::Marker with 2 elements at line 1 column 32"},
        {"{\"tokens\":[{\"Marker\":[\"LogLine\",\"x\",\"y\"]}]}", "trailing characters at line 1 column 37"},
        {"{\"tokens\":[],\"dictionary\":[{},{},{},{},{},{},{}]}",
         "invalid length 7, expected struct Dictionary with 8 elements at line 1 column 48"},
        {"{\"tokens\":[],\"dictionary\":{\"paths\":{\"a\":1}}}",
         "invalid type: integer `1`, expected a string at line 1 column 41"},
        {"{\"tokens\":[],\"dictionary\":{\"custom\":{\"a\":\"b\"}}}",
         "invalid type: string \"b\", expected a map at line 1 column 44"},
        {"{\"tokens\":[],\"metadata\":[1]}",
         "invalid length 1, expected struct CompressionMetadata with 12 elements at line 1 column 27"},
        {"{\"tokens\":[],\"metadata\":{\"original_size\":-1}}",
         "invalid value: integer `-1`, expected u64 at line 1 column 43"},
        {"{\"tokens\":[],\"metadata\":{\"processing_time_ms\":-1}}", "number out of range at line 1 column 47"},
        {"{\"tokens\":[],\"metadata\":{\"compression_ratio\":null}}",
         "invalid type: null, expected f32 at line 1 column 49"},
        {"{\"tokens\":[],\"metadata\":{\"order_info\":{}}}", "missing field `context_groups` at line 1 column 40"},
        {"{\"tokens\":[],\"metadata\":{\"order_info\":[]}}",
         "invalid length 0, expected struct OrderInfo with 1 element at line 1 column 40"},
        {"{\"tokens\":[],\"metadata\":{\"base_timestamp\":5}}",
         "invalid type: integer `5`, expected a string at line 1 column 43"},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the input text is printed to tell which one failed.
        EXPECT_EQ(read_error(c.json), c.expected) << c.json;
    }
}

TEST(CompressionOutputRead, MetadataFieldChecks) {
    // Holds the nine members that must be present, without the outer braces, so that a test can
    // append a member after a comma or cut one out.
    const std::string full =
        "\"original_size\":1,\"compressed_size\":1,\"original_tokens\":0,\"compressed_tokens\":0,"
        "\"token_savings\":0,\"compression_ratio\":1.0,\"token_ratio\":1.0,\"slice_count\":1,"
        "\"processing_time_ms\":0";
    auto record = [](const std::string& metadata) {
        return std::string("{\"tokens\":[],\"dictionary\":") + kEmptyDictionary + ",\"metadata\":{" + metadata +
               "}}";
    };
    // An unknown member is ignored, and the three optional ones may be absent, which leaves them
    // without a value and raises no error.
    const CompressionOutput ok = read_compression_output(record(full + ",\"note\":\"hi\""));
    EXPECT_EQ(ok.metadata.slice_count, 1u);
    EXPECT_FALSE(ok.metadata.order_info.has_value());
    EXPECT_FALSE(ok.metadata.base_timestamp.has_value());
    EXPECT_FALSE(ok.metadata.source_encoding.has_value());

    std::string without_slices = full;
    // The 16 characters are the comma, the 13 of the quoted name, the colon and the digit. Taking
    // the leading comma along keeps the remaining text valid JSON, so the error concerns the
    // missing member and not the syntax.
    without_slices.erase(without_slices.find(",\"slice_count\":1"), 16);
    const std::string missing = read_error(record(without_slices));
    // rfind with start position 0 can match only at the very beginning, so this checks a prefix
    // and leaves the column open.
    EXPECT_EQ(missing.rfind("missing field `slice_count` at line 1 column ", 0), 0u) << missing;

    // Struct members are stricter than map keys: a second slice_count is an error, while a
    // repeated key in a dictionary map replaces the earlier value.
    const std::string duplicate = read_error(record(full + ",\"slice_count\":2"));
    EXPECT_EQ(duplicate.rfind("duplicate field `slice_count` at line 1 column ", 0), 0u) << duplicate;

    const std::string written = write_compression_output(read_compression_output(record(full)));
    EXPECT_EQ(read_error(written + " \t\r\n"), "");
    // The space stands at column size + 1 and the x at size + 2. White space after the record is
    // skipped, so the error names the x.
    EXPECT_EQ(read_error(written + " x"),
              "trailing characters at line 1 column " + std::to_string(written.size() + 2));
}

}  // namespace
}  // namespace brevora
