/*
 * Tests the plugin that writes a whole JSON text as one compact line behind the header "$JSON|".
 * can_handle claims a text that is a single object or array; compress then sorts the keys, drops
 * the white space and, given a DictionaryManager, replaces long keys and strings by references.
 * Where the result would not be shorter, or the reader refuses the text, the input is kept.
 * decompress removes the header and resolves the references, but does not bring back the old
 * layout or key order.
 */
#include "plugins/json_plugin/json_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/json/json_value.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::ClaimCase;
using testing_support::compress_to_text;
using testing_support::make_slice;

// The text has to be valid as a whole, yet 10000 nested brackets are claimed too: the check has no
// depth limit, while the reader used by compress has one. Such a text is claimed here and then
// passed through unchanged in the compress test.
TEST(JsonPlugin, ClaimsOnlyATextThatIsOneObjectOrArray) {
    const JsonPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {"{\"a\": 1}", true},
        {"\n  [1, 2, {\"b\": null}]  \n\n", true},
        {"\u00A0{}\u3000", true},                      // Unicode white space around it
        {"{not json}", false},                         // brackets alone do not decide
        {"[INFO] started [ok]", false},
        {"{", false},
        {"{\"a\":1}\n{\"a\":2}", false},               // a JSON-lines stream is not one value
        {"took 3ms {\"status\": \"ok\"} done", false},  // nor a log line with a payload
        {"\"just a string\"", false},
        {"42", false},
        {"", false},
        {std::string(10000, '[') + std::string(10000, ']'), true},
    };
    for (const ClaimCase& c : cases) {
        const auto [matches, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matches, c.matches) << c.text.substr(0, 40);
        // The confidence of a refused text is left open; a claim is always made with the full 1.0.
        if (matches) {
            EXPECT_EQ(confidence, 1.0f);
        }
    }
}

struct CompressCase {
    std::string input;
    std::string expected;
};

TEST(JsonPlugin, WritesOneCompactLineBehindTheHeader) {
    const JsonPlugin plugin;
    const std::string payload_line = "took 3ms {\"status\": \"ok\", \"code\": 200} done\n";
    const std::string stream = "{\"a\": 1, \"b\": 2}\n{\"a\": 3, \"b\": 4}\n";
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    // The header costs 6 bytes. The text with the repeated key has 17 bytes and shrinks to 14 with
    // header and line feed, so it is rewritten; {"a":1} has no white space to save and stays.
    const std::vector<CompressCase> cases = {
        {"{\n  \"b\": [1, 2.5, true, null],\n  \"a\": {\"y\": \"\u00e9\", \"x\": \"line\\nbreak\"}\n}\n",
         "$JSON|{\"a\":{\"x\":\"line\\nbreak\",\"y\":\"\u00e9\"},\"b\":[1,2.5,true,null]}\n"},
        {"{\"k\": 1,\n \"k\": 2}", "$JSON|{\"k\":2}\n"},  // a later duplicate wins
        {"{\"a\":1}", "{\"a\":1}"},                     // the header would make it longer
        {payload_line, payload_line},                   // words around a payload are kept
        {stream, stream},
        {"{broken: json,\n    \"x\": 1}", "{broken: json,\n    \"x\": 1}"},
        {deep, deep},                                   // deeper than the reader allows
        {"[\"\xff\xfe\",   1]", "[\"\xff\xfe\",   1]"},
    };
    for (const CompressCase& c : cases) EXPECT_EQ(compress_to_text(plugin, c.input), c.expected) << c.input.substr(0, 40);
}

TEST(JsonPlugin, KeepsEveryArrayElement) {
    const JsonPlugin plugin;
    std::string input = "[\n";
    // Each element stands on its own indented line, so there is far more white space to remove
    // than the header adds.
    for (int i = 0; i < 10000; ++i) input += (i ? ",\n  " : "  ") + std::to_string(i);
    input += "\n]";
    const std::string out = compress_to_text(plugin, input);
    // Has to hold before the next line, which cuts off the 6 characters of the header and parses
    // the rest.
    ASSERT_TRUE(out.starts_with("$JSON|["));
    EXPECT_EQ(JsonValue::parse(std::string_view(out).substr(6)).as_array().size(), 10000u);
}

TEST(JsonPlugin, MovesLongKeysAndStringsIntoTheDictionaryAndRestoresThem) {
    const JsonPlugin plugin;
    DictionaryManager manager;
    // 17 characters of prefix and 83 more make exactly 100, which stays in the text; the next
    // string has 101 and is replaced. The keys test their limit in the same way, with 9 characters
    // kept and 10 replaced.
    const std::string s100 = "/srv/application/" + std::string(83, 'a');
    const std::string s101 = "/srv/application/" + std::string(84, 'b');
    const std::string input = "{\n  \"ninechars\": \"" + s100 + "\",\n  \"tenchars_0\": \"" + s101 +
                              "\",\n  \"zz\": [{\"another_long_key\": 1}]\n}\n";
    const std::string out = compress_to_text(plugin, input, &manager);
    // "$" sorts before letters in byte order, so the reference comes ahead of "ninechars".
    ASSERT_TRUE(out.starts_with("$JSON|{\"$M")) << out;  // replaced keys sort first
    EXPECT_NE(out.find("\"ninechars\":\"" + s100 + "\""), std::string::npos) << out;
    EXPECT_EQ(out.find("tenchars_0"), std::string::npos) << out;
    EXPECT_EQ(out.find(s101), std::string::npos) << out;
    EXPECT_NE(out.find("\"$P"), std::string::npos) << out;

    // Exported after compress, since compress is what fills the manager.
    const Dictionary dictionary = export_dictionary(manager);
    // The values come back; the members stay in the order of their written keys.
    const std::string restored = plugin.decompress(out, dictionary);
    ASSERT_TRUE(restored.ends_with("}\n"));
    // The first line feed is also the last character, so the restored text is a single line.
    EXPECT_EQ(restored.find('\n'), restored.size() - 1);
    // Compared as parsed values, because the order of the members and the white space differ from
    // the input.
    EXPECT_EQ(JsonValue::parse(restored), JsonValue::parse(input));
}

TEST(JsonPlugin, DecompressTakesTheHeaderOffEveryLine) {
    const JsonPlugin plugin;
    Dictionary dictionary;
    dictionary.macros["$M1"] = "long_key_name";
    dictionary.paths["$P2"] = "/srv/app";
    dictionary.packages["$PK3"] = "pkg";
    // Macros and paths are resolved, also when more text follows as in "$P2/x". Package references
    // belong to other plugins and stay even though $PK3 is in the dictionary.
    const std::vector<CompressCase> cases = {
        {"$JSON|{\"$M1\":\"$P2/x\"}\n", "{\"long_key_name\":\"/srv/app/x\"}\n"},
        {"log\n$JSON|[1]\nmore\n$JSON|{\"$M1\":2}\n", "log\n[1]\nmore\n{\"long_key_name\":2}\n"},
        {"$JSON|", ""},
        {"$JSON|{\"$M9\":\"$PK3\"}", "{\"$M9\":\"$PK3\"}"},  // unknown and package references stay
        {"no header $M1", "no header $M1"},
        {"x $JSON|[1]", "x $JSON|[1]"},                      // only at the start of a line
        {"$JSO", "$JSO"},
    };
    for (const CompressCase& c : cases) EXPECT_EQ(plugin.decompress(c.input, dictionary), c.expected) << c.input;
}

}  // namespace
}  // namespace brevora
