// Redaction of the other forms of a text: terminal escapes glued to a secret or its name, JSON
// inside JSON strings, and the edits that carry what the rules find in a form back to the text.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/redaction/redaction_edits.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/redaction/text_forms.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/utils/text_utils.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"

namespace brevora {
namespace {

using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::random_pieces;
using testing_support::TestContext;

std::string bytes_of(const TextForm& form, std::string_view source, std::size_t from, std::size_t to) {
    const ByteRange range = form.source_range(from, to);
    return std::string(source.substr(range.from, range.to - range.from));
}

TEST(TextForms, JsonEscapesDecodeOneLevelAndMapBackToTheirBytes) {
    const std::string text = R"({"pass\u0077ord": "a\"b\\c\/d\n", "e": "\uD83D\uDE00 \uD83D x \q \u12"})";
    const std::optional<TextForm> form = json_unescaped_form(text);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->text(), "{\"password\": \"a\"b\\c/d\n\", \"e\": \"\xF0\x9F\x98\x80 \\uD83D x \\q \\u12\"}");
    const std::string& decoded = form->text();
    // A decoded escape maps back to the whole escape, copied bytes byte for byte.
    const std::size_t w = decoded.find('w');
    EXPECT_EQ(bytes_of(*form, text, w, w + 1), "\\u0077");
    EXPECT_EQ(bytes_of(*form, text, w - 4, w + 3), "pass\\u0077or");
    const std::size_t emoji = decoded.find('\xF0');
    EXPECT_EQ(bytes_of(*form, text, emoji + 1, emoji + 2), "\\uD83D\\uDE00");
    EXPECT_EQ(bytes_of(*form, text, decoded.find("b\\c"), decoded.find("b\\c") + 3), "b\\\\c");
    // An empty range maps to its place; the end maps to the end.
    EXPECT_EQ(form->source_range(w, w).from, text.find("\\u0077"));
    EXPECT_EQ(form->source_range(decoded.size(), decoded.size()).from, text.size());
    // Nothing to decode.
    EXPECT_FALSE(json_unescaped_form(R"(C:\Users\x \q plain)").has_value());
    EXPECT_FALSE(json_unescaped_form("trailing \\").has_value());
}

TEST(TextForms, StrippedEscapedAndFinalsFormsMapBackToTheirText) {
    const std::string raw = "a\x1b[1mbc\x1b[0m d\x1b[94key";
    std::vector<ByteRange> removed;
    const CowText stripped = strip_ansi_cow(raw, removed);
    ASSERT_EQ(stripped.view(), "abc dey");  // "\x1b[94k" is a whole escape
    const TextForm plain = stripped_form(raw, removed);
    EXPECT_EQ(plain.text(), stripped.view());
    EXPECT_EQ(bytes_of(plain, raw, 1, 3), "bc");
    EXPECT_EQ(bytes_of(plain, raw, 0, 3), "a\x1b[1mbc");
    // The raw text as a form of the stripped one: an escape stands for its place.
    const TextForm escaped = escaped_form(raw, removed);
    EXPECT_EQ(escaped.text(), raw);
    EXPECT_EQ(bytes_of(escaped, stripped.view(), 1, 6), "b");  // "\x1b[1mb"
    EXPECT_EQ(escaped.source_range(2, 3).from, 1u);             // inside the first escape
    // The last letter of a cut-short escape kept, not the "m" of a colour code.
    const std::optional<TextForm> finals = escape_finals_form(raw, removed);
    ASSERT_TRUE(finals.has_value());
    EXPECT_EQ(finals->text(), "abc dkey");
    EXPECT_EQ(bytes_of(*finals, raw, 5, 6), "k");
    std::vector<ByteRange> colours;
    strip_ansi_cow("x\x1b[31mred\x1b[0m", colours);
    EXPECT_FALSE(escape_finals_form("x\x1b[31mred\x1b[0m", colours).has_value());
}

TEST(RedactionEdits, EveryRewriteIsFollowedBackToTheText) {
    // Secrets of every rule, markers already in the text and custom rules that rewrite the markers
    // the built-in rules wrote, next to and inside each other.
    const std::vector<std::string> pieces = {
        "password=hunter2value", " token: 'a b c'", "AKIAFAKEFAKEFAKE1234", " ghp_FAKEfake0123456789FAKEfake",
        "Authorization: Bearer abcdefgh123", "https://u:pw@host/x", "postgres://a:b@db/x", "[SEC]", "[UR]",
        "-----BEGIN RSA PRIVATE KEY-----\nMIIEfake\n", "-----END RSA PRIVATE KEY-----", " --token abcdef12",
        "<password>x y</password>", "name: API_TOKEN\n  value: zz9", "machine h login u password pw1 ", " ",
        "\n", "x", "hunter7", "\"", "=", ":", "@", "sk-abc", "OPENAI_API_KEY=", "eyJhbGciOi.eyJzdWIi.c2lnbmF0",
    };
    const RedactionRules builtin;
    const RedactionRules custom(std::make_shared<const UserRedactionRules>(
        UserRedactionRules{read_custom_rule_lines("hunter\\d\n\\[SEC\\]x\nEC\\]\n"), read_allowlist_lines("")}));
    std::mt19937 random(53);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_pieces(pieces, 10, random);
        for (const RedactionRules* rules : {&builtin, &custom}) {
            EditTrail trail;
            bool escapes_near = false;
            const CowText redacted = rules->redact_as_written(text, &trail, escapes_near);
            const std::vector<RedactionEdit> edits = trail.edits(redacted.view());
            for (std::size_t i = 1; i < edits.size(); ++i) ASSERT_LE(edits[i - 1].to, edits[i].from) << text;
            ASSERT_EQ(apply_edits(text, edits), redacted.view()) << text;
        }
    }
}

TEST(RedactionEdits, JoinedEditsCoverEveryFindWithTheFirstTexts) {
    const auto edit = [](std::size_t from, std::size_t to, std::string text) { return RedactionEdit{from, to, text}; };
    const std::vector<RedactionEdit> joined =
        join_edits({edit(2, 5, "[A]"), edit(8, 9, "[B]"), edit(20, 22, "[F]")},
                   {edit(4, 10, "[X]"), edit(12, 14, "[Y]"), edit(13, 16, "[Z]"), edit(21, 21, "[I]"), edit(30, 30, "[J]")});
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_EQ(joined[0].from, 2u);
    EXPECT_EQ(joined[0].to, 10u);
    EXPECT_EQ(joined[0].text, "[A][B]");
    EXPECT_EQ(joined[1].from, 12u);
    EXPECT_EQ(joined[1].to, 16u);
    EXPECT_EQ(joined[1].text, "[Y]");
    EXPECT_EQ(joined[2].text, "[F]");  // an empty find inside another goes with it
    EXPECT_EQ(joined[3].from, 30u);
    EXPECT_EQ(joined[3].text, "[J]");
}

struct FormCase {
    std::string input;
    std::string stripped;  // what the privacy plugin makes of the slice (escapes removed)
};

// What the rules find in a text with its terminal escapes removed or kept: the privacy plugin
// gets the slice without its escapes and the slice as the input held it.
const std::vector<FormCase>& escape_cases() {
    static const std::vector<FormCase> cases = {
        // A glued escape ends the word in one form and not in the other.
        {"upload key=AKIAQ7ZXLM2P9RT4VW8N\x1b[0mOK", "upload key=[AWSID]OK"},
        {"key=AKIAQ7ZXLM2P9RT4VW8N[0mOK", "key=[AWSID]OK"},
        // An escape cut short takes the first letter of a name or a token.
        {"\x1b[94api_key: FAKEvalue0123", "pi_key: [SEC]"},
        {"run \x1b--secret FAKEvalue0123", "run -secret [SEC]"},
        {"id \x1b[1AKIAFAKEFAKEFAKE1234", "id [AWSID]"},
        // Escapes inside a name or around a value.
        {"pass\x1b[1mword\x1b[0m=FAKEvalue0123", "password=[SEC]"},
        {"token=\x1b[32mFAKEvalue0123\x1b[0m done", "token=[SEC] done"},
        {"Authorization: Bearer \x1b[33mFAKEbearer0123\x1b[0m", "Authorization: Bearer [BEARER]"},
        {"\x1b[1mghp_FAKEfake0000FAKEfake1111FAKE\x1b[0m", "[GHTOK]"},
        // Nothing to find: the escapes go, the text stays.
        {"\x1b[1m\x1b[0m plain coloured text \x1b[31m[error]\x1b[0m", " plain coloured text [error]"},
    };
    return cases;
}

// JSON inside JSON strings, and names spelt with JSON escapes where no JSON plugin decodes them.
const std::vector<FormCase>& json_cases() {
    static const std::vector<FormCase> cases = {
        {R"({"level":"info","msg":"{\"user\":\"bob\",\"password\":\"FAKEpwVALUE0123\"}"})",
         R"({"level":"info","msg":"{\"user\":\"bob\",\"password\":\"[SEC]\"}"})"},
        {R"({"body":"{\"headers\":{\"Authorization\":\"Bearer FAKEbearer0123\"}}"})",
         R"({"body":"{\"headers\":{\"Authorization\":\"Bearer [BEARER]\"}}"})"},
        {"start\n{\"pass\\u0077ord\": \"FAKEpwVALUE0123\"}\nend", "start\n{\"pass\\u0077ord\": \"[SEC]\"}\nend"},
        {R"({"url":"https:\/\/user:FAKEpw0123@host\/x"})", R"({"url":"https:\/\/[DBCRED]@host\/x"})"},
        {R"({"msg":"password:\n  FAKEpwVALUE0123"})", R"({"msg":"password:\n  [SEC]"})"},
        {R"({"env":"{\"name\":\"DB_PASSWORD\",\"value\":\"FAKEenv0123\"}"})",
         R"({"env":"{\"name\":\"DB_PASSWORD\",\"value\":\"[SEC]\"}"})"},
        {R"({"msg":"{\"password\":\"correct horse battery\"}"})", R"({"msg":"{\"password\":\"[SEC]\"}"})"},
        {R"({"a":"\u0041KIAFAKEFAKEFAKE1234"})", R"({"a":"[AWSID]"})"},
        // Backslashes that hide nothing.
        {R"(C:\Users\dev\keys\token.txt)", R"(C:\Users\dev\keys\token.txt)"},
        {R"({"msg":"KeyError: \u00e9\n"})", R"({"msg":"KeyError: \u00e9\n"})"},
    };
    return cases;
}

TEST(RedactionForms, SecretsGluedToTerminalEscapesAreRedactedInEitherForm) {
    const RedactionRules rules;
    for (const FormCase& c : escape_cases()) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(redact_stripped_text(rules, c.input), c.stripped);
        // The event log keeps the escapes where no secret stands; without them it is the same text.
        EXPECT_EQ(strip_ansi(redact_text(rules, c.input)).find("FAKE"), std::string::npos);
        EXPECT_EQ(holds_secret(&rules, c.input), c.stripped != strip_ansi(c.input));
    }
}

TEST(RedactionForms, JsonInsideJsonStringsIsReadThroughOneLevelOfEscapes) {
    const PrivacyPlugin plugin = PrivacyPlugin::with_builtin_rules();
    for (const FormCase& c : json_cases()) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(redact_text(plugin.rules(), c.input), c.stripped);
        EXPECT_EQ(plugin.can_handle(make_slice(c.input)).first, c.input != c.stripped);
        EXPECT_EQ(holds_secret(&plugin.rules(), c.input), c.input != c.stripped);
    }
    // A string inside a string inside a string shows its quotes escaped once read through one level,
    // which is how the value is read there; a third level is read as written.
    const std::string twice = R"({"msg":"{\\\"password\\\":\\\"FAKEtwoLEVELS0\\\"}"})";
    EXPECT_EQ(redact_text(plugin.rules(), twice), R"({"msg":"{\\\"password\\\":\\\"[SEC]\\\"}"})");
    const std::string thrice = R"({"msg":"{\\\\\\\"password\\\\\\\":\\\\\\\"FAKEthreeLEVELS\\\\\\\"}"})";
    EXPECT_EQ(redact_text(plugin.rules(), thrice), thrice);
}

TEST(RedactionForms, TheDispatcherJudgesAndRedactsASliceAlsoAsTheInputHeldIt) {
    PluginList plugins;
    plugins.push_back(std::make_unique<PrivacyPlugin>(PrivacyPlugin::with_builtin_rules()));
    const PluginDispatcher dispatcher(std::move(plugins), true);
    TestContext context;
    for (const std::vector<FormCase>* cases : {&escape_cases(), &json_cases()}) {
        for (const FormCase& c : *cases) {
            SCOPED_TRACE(c.input);
            StickySlot sticky;
            const PluginOutput output = dispatcher.dispatch(make_slice(c.input), {}, context.ctx, sticky);
            EXPECT_EQ(joined_text(output), c.stripped);
            EXPECT_EQ(output.plugin_name.has_value(), c.stripped != strip_ansi(c.input));
            EXPECT_TRUE(context.ctx.text_with_escapes.empty());
        }
    }
}

// The text that compress and decompress make of `input`, without a legend line.
std::string through_the_pipeline(const std::string& input) {
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(input);
    std::string restored = RehydrationPipeline(output.dictionary, default_plugins(), false, 1 << 26).run(output);
    if (const std::size_t legend = restored.rfind("\n[legend]"); legend != std::string::npos) restored.resize(legend);
    return restored;
}

TEST(RedactionForms, RedactTextAndThePipelineAgreeOnTextsThatAreNotCut) {
    const RedactionRules rules;
    for (const std::vector<FormCase>* cases : {&escape_cases(), &json_cases()}) {
        for (const FormCase& c : *cases) {
            if (c.stripped == strip_ansi(c.input)) continue;  // other plugins compact texts without secrets
            SCOPED_TRACE(c.input);
            EXPECT_EQ(through_the_pipeline(c.input + "\n"), c.stripped + "\n");
            EXPECT_EQ(redact_stripped_text(rules, c.input + "\n"), c.stripped + "\n");
        }
    }
}

TEST(RedactionForms, HostileEscapesRunInLinearTimeAndLeakNothing) {
    const RedactionRules rules;
    // A 10 MB JSON string of nested escapes with a secret at its end.
    const auto nested = [](std::size_t bytes) {
        std::string text = "{\"msg\":\"";
        while (text.size() < bytes) text += "\\\\\\\"\\u005c\\n";
        return text + "\\\"password\\\":\\\"FAKEdeepVALUE0\\\"\"}";
    };
    EXPECT_TRUE(testing_support::grows_linearly((10u << 20) / 4, nested, [&](const std::string& text) {
        EXPECT_EQ(redact_text(rules, text).find("FAKEdeep"), std::string::npos);
        EXPECT_EQ(through_the_pipeline(text).find("FAKEdeep"), std::string::npos);
    }));
    // A line of glued escapes around key words.
    const auto glued = [](std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += "\x1b[1mtoken\x1b[0m=\x1b[9";
        return text + "1mFAKEgluedVALUE0";
    };
    EXPECT_TRUE(testing_support::grows_linearly((4u << 20) / 4, glued, [&](const std::string& text) {
        EXPECT_EQ(redact_stripped_text(rules, text).find("FAKEglued"), std::string::npos);
        EXPECT_EQ(through_the_pipeline(text).find("FAKEglued"), std::string::npos);
    }));
}

}  // namespace
}  // namespace brevora
