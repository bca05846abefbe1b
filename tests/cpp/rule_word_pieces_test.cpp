// Tests of RuleWordPieces: what it tells of a text and of the runs of its lines agrees with the
// full checks (holds_secret, waiting_line_candidates, member groups, private-key markers).
#include "core/redaction/rule_word_pieces.hpp"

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
TEST(RuleWordPieces, EveryWordOfTheRulesIsSeen) {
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
            const RuleWordPieces pieces(form);
            EXPECT_FALSE(pieces.none()) << form;
            EXPECT_FALSE(pieces.clears(form)) << form;
        }
    }
    // A long text is read in parts: a word is seen wherever it stands, across their ends as well.
    for (const std::string& word : {std::string("replicate"), std::string("key"), std::string("Authorization")}) {
        for (std::size_t at = 16 * 1024 - 12; at < 16 * 1024 + 4; ++at) {
            std::string text(40 * 1024, 'x');
            text.replace(at, word.size(), word);
            text.replace(at + 16 * 1024, word.size(), word);
            EXPECT_FALSE(RuleWordPieces(text).none()) << word << " at " << at;
            EXPECT_FALSE(RuleWordPieces(std::string_view(text).substr(at - 3)).none()) << word << " at " << at;
        }
    }
    const std::string later = std::string(70 * 1024, 'x') + "key plicate\n";
    EXPECT_TRUE(RuleWordPieces(later).may_hold_secret_lines());
    EXPECT_TRUE(RuleWordPieces("").none());
    EXPECT_TRUE(RuleWordPieces("[notice] workerEnv.init() ok /etc/httpd/conf/workers2.properties\n").none());
}

// Only a text without any of the words clears its parts, and only those that are runs of its
// lines.
TEST(RuleWordPieces, OnlyRunsOfLinesOfATextWithoutWordsAreCleared) {
    const std::string text = "alpha one\r\nbeta two\ngamma\rdelta\n";
    const std::string_view view = text;
    const RuleWordPieces pieces(text);
    ASSERT_TRUE(pieces.none());
    EXPECT_TRUE(pieces.clears(view));
    EXPECT_TRUE(pieces.clears(view.substr(0, 9)));    // "alpha one"
    EXPECT_TRUE(pieces.clears(view.substr(0, 11)));   // with its CR LF
    EXPECT_TRUE(pieces.clears(view.substr(11, 9)));   // "beta two\n"
    EXPECT_TRUE(pieces.clears(view.substr(20, 5)));   // "gamma", ended by a lone CR
    EXPECT_TRUE(pieces.clears(view.substr(0, 20)));   // the first two lines
    EXPECT_FALSE(pieces.clears(view.substr(1, 8)));   // begins inside a line
    EXPECT_FALSE(pieces.clears(view.substr(0, 5)));   // ends inside a line
    const std::string copy(view.substr(0, 9));
    EXPECT_FALSE(pieces.clears(copy));
    const std::string with_key = text + "key=v\n";
    const RuleWordPieces keyed(with_key);
    EXPECT_FALSE(keyed.none());
    EXPECT_FALSE(keyed.clears(std::string_view(with_key).substr(0, 9)));
}

// What the pieces found tell of `text` agrees with the full checks; `rules` are the built-in rules.
void expect_agreement(const RedactionRules& rules, const std::string& text) {
    if (!strip_ansi_keeps_lines(text)) return;
    const RuleWordPieces pieces(text);
    if (!pieces.may_hold_secret_lines()) {
        EXPECT_TRUE(waiting_line_candidates(text).empty()) << text;
        EXPECT_TRUE(named_value_member_groups(text, true).empty()) << text;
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
        const KnownRuleWords known(pieces);
        EXPECT_EQ(holds_secret(&rules, part), full) << part;
        if (pieces.clears(part)) {
            EXPECT_FALSE(full) << part;
        }
    }
}

TEST(RuleWordPieces, AgreesWithTheFullChecksOnEveryFixture) {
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

// Texts built from the rules' own words, parts of them short of the words, words of the rules that
// do not name a secret, separators, escapes and Unicode white space, with every kind of line end:
// half of them without the words that do, so that many hold none or only some of the pieces.
TEST(RuleWordPieces, AgreesWithTheFullChecksOnRandomTexts) {
    const RedactionRules rules;
    const std::vector<std::string> near = {
        "passwor", "pass", "word", "tok", "to", "en", "secr", "ke", "y", "k", "name", "\"name\": ", "\"value\": ",
        "value: ", "- name: ", "ok", "cr", "sw", "iz", "authori", "bea", "rer", "AKI", "gh", "_", "workers", "login u",
        "machine h", "port 22", "-----BEGIN RSA PRIVATE ", "-----", "\\", "u0070", "\u2028", "\u00A0", "\u3000",
        " ", "\t", ":", "=", " = ", ",", "'", "\"", "{", "}", "[", "]", "[0m", "x", "abc", "--", "-", ":/", "\n",
        "\n", "\r\n", "\r", "\n\n", "https://h/", "mini", "replicate", "x-api", "google"};
    const std::vector<std::string> words = {
        "password", "token", "secret", "key", "api_key", "private key", "PRIVATE KEY-----", "Authorization",
        "Bearer", "eyJhbGci", "AKIA", "ghp_", "postgres", "://", "u:p@h", "\\u0070", "\\u001b", ":\\/\\/",
        "--api-key", "--token", "--client-secret", "{\"name\": \"DB_PASSWORD\",\n \"value\": \"x1\"}",
        "- name: CLIENT_SECRET\n  value: abc\n", "openai", "OPENAI", "google", "xai", "\u017F", "\u212A"};
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> length(1, 24);
    std::size_t without_words = 0;    // texts that hold no piece
    std::size_t without_waiting = 0;  // texts that hold pieces, but none of lines holding a secret together
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            const bool word = round % 2 == 1 && random() % 4 == 0;
            const std::vector<std::string>& pool = word ? words : near;
            text += pool[random() % pool.size()];
        }
        if (round % 4 < 2) text += '\n';
        if (strip_ansi_keeps_lines(text)) {
            const RuleWordPieces pieces(text);
            without_words += pieces.none() ? 1 : 0;
            without_waiting += !pieces.none() && !pieces.may_hold_secret_lines() ? 1 : 0;
        }
        expect_agreement(rules, text);
    }
    EXPECT_GT(without_words, 500u);
    EXPECT_GT(without_waiting, 500u);
}

}  // namespace
}  // namespace brevora
