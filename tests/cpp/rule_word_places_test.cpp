// Tests of RuleWordPlaces: what it tells of a text and of the runs of its lines agrees with the
// full checks (holds_secret, waiting_line_candidates, member groups, private-key markers).
#include "core/redaction/rule_word_places.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/named_value_members.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"

namespace brevora {
namespace {

// Every word a rule needs, in three letter cases, alone and among other words.
TEST(RuleWordPlaces, EveryWordOfTheRulesIsSeen) {
    std::vector<std::string> words(RedactionRules().literals().case_blind.begin(),
                                   RedactionRules().literals().case_blind.end());
    words.push_back("authorization");
    ASSERT_GT(words.size(), 40u);
    for (const std::string& word : words) {
        std::string upper = word;
        std::string mixed = word;
        for (std::size_t i = 0; i < word.size(); ++i) {
            upper[i] = to_ascii_upper(word[i]);
            if (i % 2 == 0) mixed[i] = upper[i];
        }
        for (const std::string& form : {word, upper, mixed, "at " + mixed + " x", "x" + upper + "y"}) {
            const RuleWordPlaces places(form);
            EXPECT_FALSE(places.none()) << form;
            EXPECT_FALSE(places.clears(form)) << form;
        }
    }
    EXPECT_TRUE(RuleWordPlaces("-----BEGIN RSA PRIVATE KEY-----\n").may_hold_key_marker());
    EXPECT_TRUE(RuleWordPlaces("").none());
    EXPECT_TRUE(RuleWordPlaces("[notice] workerEnv.init() ok /etc/httpd/conf/workers2.properties\n").none());
}

// A part that is no run of whole lines of the text, or no view of it, is not cleared.
TEST(RuleWordPlaces, OnlyRunsOfLinesOfTheTextAreCleared) {
    const std::string text = "alpha one\r\nbeta two\nkey=v\ngamma\n";
    const std::string_view view = text;
    const RuleWordPlaces places(text);
    EXPECT_FALSE(places.none());
    EXPECT_TRUE(places.clears(view.substr(0, 9)));    // "alpha one"
    EXPECT_TRUE(places.clears(view.substr(0, 11)));   // with its CR LF
    EXPECT_TRUE(places.clears(view.substr(11, 9)));   // "beta two\n"
    EXPECT_TRUE(places.clears(view.substr(0, 20)));   // the first two lines
    EXPECT_FALSE(places.clears(view.substr(11, 15)));  // down to "key=v"
    EXPECT_TRUE(places.clears(view.substr(26)));      // "gamma\n"
    EXPECT_FALSE(places.clears(view.substr(1, 8)));   // begins inside a line
    EXPECT_FALSE(places.clears(view.substr(0, 5)));   // ends inside a line
    const std::string copy(view.substr(0, 9));
    EXPECT_FALSE(places.clears(copy));
    std::string dense;
    for (int i = 0; i < 5000; ++i) dense += "key\n";
    dense += "plain\n";
    const RuleWordPlaces many(dense);
    EXPECT_FALSE(many.none());
    EXPECT_TRUE(many.may_hold_key_marker());
    EXPECT_FALSE(many.clears(std::string_view(dense).substr(dense.size() - 6)));
}

// What the places tell of `text` agrees with the full checks; `rules` are the built-in rules.
void expect_agreement(const RedactionRules& rules, const std::string& text) {
    if (!strip_ansi_keeps_lines(text)) return;
    const RuleWordPlaces places(text);
    if (places.none()) {
        EXPECT_TRUE(waiting_line_candidates(text).empty()) << text;
        EXPECT_TRUE(named_value_member_groups(text, true).empty()) << text;
    }
    if (!places.may_hold_key_marker()) {
        EXPECT_FALSE(holds_private_key_marker(text)) << text;
    }
    // Each line with and without its line end, and each run of up to three lines.
    std::vector<std::string_view> parts;
    std::vector<std::size_t> starts;
    LineIter lines(text);
    while (const std::optional<StreamLine> line = lines.next()) starts.push_back(line->offset);
    starts.push_back(text.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const std::string_view view(text);
        parts.push_back(view.substr(starts[i], starts[i + 1] - starts[i]));
        const std::size_t line_end = view.find_first_of("\r\n", starts[i]);
        if (line_end != std::string_view::npos) parts.push_back(view.substr(starts[i], line_end - starts[i]));
        if (i + 3 < starts.size()) parts.push_back(view.substr(starts[i], starts[i + 3] - starts[i]));
    }
    for (const std::string_view part : parts) {
        const bool full = holds_secret(&rules, part);
        const KnownRuleWords known(places);
        EXPECT_EQ(holds_secret(&rules, part), full) << part;
        if (places.clears(part)) {
            EXPECT_FALSE(full) << part;
        }
    }
}

TEST(RuleWordPlaces, AgreesWithTheFullChecksOnEveryFixture) {
    const RedactionRules rules;
    for (const auto& file : testing_support::all_fixture_files()) {
        std::string text = testing_support::read_file_bytes(file);
        if (text.size() > 200'000) continue;
        expect_agreement(rules, text);
        std::string crlf;
        for (const char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        expect_agreement(rules, crlf);
    }
}

// Texts built from the rules' own words, pieces of them, separators, escapes and Unicode white
// space, with every kind of line end.
TEST(RuleWordPlaces, AgreesWithTheFullChecksOnRandomTexts) {
    const RedactionRules rules;
    const std::vector<std::string> pieces = {
        "password", "passwor", "pass", "word", "token", "tok", "en", "secret", "secr", "key", "ke", "y", "api_key",
        "private key", "PRIVATE KEY-----", "-----BEGIN RSA ", "Authorization", "authorizatio", "Bearer", "bearer ",
        "name", "\"name\": ", "\"value\": ", "value: ", "machine h", " login u ", "ok", "cr", "sw", "iz", "eyJhbGci",
        "AKIA", "ghp_", "postgres", "://", "u:p@h", "\\u0070", "\\u001b", ":\\/\\/", "\\", "--api-key", "--token",
        "--client-secret", "openai", "OPENAI", "google", "xai", "\u017F", "\u212A", "\u2028", "\u00A0", "\u3000",
        " ", "\t", ":", "=", " = ", ",", "'", "\"", "{", "}", "[", "]", "[0m", "x", "abc", "workers", "\n", "\n",
        "\r\n", "\r", "\n\n"};
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
        if (round % 2 == 0) text += '\n';
        expect_agreement(rules, text);
    }
}

}  // namespace
}  // namespace brevora
