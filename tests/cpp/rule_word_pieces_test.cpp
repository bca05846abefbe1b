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

void expect_agreement(const RedactionRules& rules, const std::string& text);

// A colour code spelt in a JSON escape is no piece of a word, but the words that stand across one
// are seen, and every other escape is a piece.
TEST(RuleWordPieces, ColourCodesSpeltInJsonEscapesAreReadThrough) {
    const std::string record =
        "{\"log\":\"03:04:05Z \\u001b[32mINFO\\u001b[0m \\u001B[1;33mGET\\u001b[m /items/7\\n\",\"stream\":\"stdout\"}\n";
    EXPECT_TRUE(RuleWordPieces(record).none());
    const std::string twice = record + record;
    EXPECT_TRUE(RuleWordPieces(twice).clears(std::string_view(twice).substr(record.size())));
    for (const std::string text : {"pass\\u001b[0mword", "ke\\u001b[1;32my", "se\\u001B[0mcr\\u001b[1met", "\\\\u001b[0mu0070",
                                   "x:\\u001b[0m//", "\\u001b[2K", "\\u001bM", "\\u001b[1", "\\u001b[0m\\u0070", "mi\\u001b[0mni",
                                   "\\u001b[0mmini", ":\\u001b[0m\\/\\/"}) {
        EXPECT_FALSE(RuleWordPieces(text).none()) << text;
        EXPECT_FALSE(RuleWordPieces(record + text + "\n" + record).none()) << text;
    }
    EXPECT_TRUE(RuleWordPieces("pass\\u001b[0mword").may_hold_secret_lines());
    // A name that its record's string spells across colour codes waits for the next record.
    const std::string waiting = "{\"log\":\"to\\u001b[0mken:\\u001b[0m\\n\"}";
    ASSERT_NE(name_wait_after(NameWait::None, waiting), NameWait::None);
    expect_agreement(RedactionRules(), waiting + "\n{\"log\":\"s3cr3t\\n\"}\n");
    expect_agreement(RedactionRules(), record + "{\"log\":\"\\u001b[1mto\\u001B[0mken:\\n\"}\r\n" + record);
    // A code across the end of a part that the scan reads at once is read whole.
    for (std::size_t at = 16 * 1024 - 12; at < 16 * 1024 + 4; ++at) {
        std::string text(40 * 1024, 'x');
        text.replace(at, 10, "\\u001b[32m");
        EXPECT_TRUE(RuleWordPieces(text).none()) << at;
        text.replace(at - 2, 2, "ke");
        text.replace(at + 10, 1, "y");
        EXPECT_FALSE(RuleWordPieces(text).none()) << at;
    }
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
        // A candidate is only a line that may wait: none of them does. Without colour codes spelt
        // in JSON escapes, the search finds none at all.
        const std::vector<std::size_t> candidates = waiting_line_candidates(text);
        if (text.find("\\u001") == std::string::npos) {
            EXPECT_TRUE(candidates.empty()) << text;
        }
        for (const std::size_t start : candidates) {
            const std::optional<StreamLine> line = LineIter(std::string_view(text).substr(start)).next();
            ASSERT_TRUE(line);
            EXPECT_EQ(name_wait_after(NameWait::None, line->text), NameWait::None) << line->text;
        }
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
        // A part that strip_ansi keeps is read by the rules as it stands.
        if (strip_ansi_keeps_lines(part)) {
            EXPECT_EQ(full, rules.changes(part)) << part;
        }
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
        "\n", "\r\n", "\r", "\n\n", "https://h/", "mini", "replicate", "x-api", "google", "\\u001b[0m",
        "\\u001b[1;32m", "\\u001B[31m", "\\u001b[0m", "\\u001b[", "\\u001b[2K", "\\u001bM", "\\u001b[1", "\\\\",
        "\\u001b", "[0m", "{\"log\":\"", "\\n\",\"stream\":\"stdout\"}\n", "\\n", "s", "a", "t", "c", "e", "r"};
    const std::vector<std::string> words = {
        "password", "token", "secret", "key", "api_key", "private key", "PRIVATE KEY-----", "Authorization",
        "Bearer", "eyJhbGci", "AKIA", "ghp_", "postgres", "://", "u:p@h", "\\u0070", "\\u001b", ":\\/\\/",
        "--api-key", "--token", "--client-secret", "pass\\u001b[0mword", "ke\\u001B[1;32my", "\\\\u001b[0mu0070",
        "to\\u001b[0mken:\\u001b[0m\\n\"}", "{\"log\":\"\\u001b[1mpassword:\\u001b[0m\\n\"}\n", "{\"name\": \"DB_PASSWORD\",\n \"value\": \"x1\"}",
        "- name: CLIENT_SECRET\n  value: abc\n", "openai", "OPENAI", "google", "xai", "\u017F", "\u212A"};
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> length(1, 24);
    std::size_t without_words = 0;    // texts that hold no piece
    std::size_t without_waiting = 0;  // texts that hold pieces, but none of lines holding a secret together
    std::size_t coloured = 0;         // texts with colour codes spelt in JSON escapes that hold neither
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            const bool word = round % 2 == 1 && random() % 4 == 0;
            const std::vector<std::string>& pool = word ? words : near;
            text += pool[random() % pool.size()];
        }
        if (round % 3 == 2) {
            // One line's worth as the string of a JSON record, whose value the next record holds.
            std::string record = "{\"log\":\"";
            for (const char c : text) record += c == '\n' || c == '\r' ? std::string("\\n") : std::string(1, c);
            text = record + "\",\"stream\":\"stdout\"}\n{\"log\":\"s3cr3tvalue\\n\"}";
        }
        if (round % 4 < 2) text += '\n';
        if (strip_ansi_keeps_lines(text)) {
            const RuleWordPieces pieces(text);
            without_words += pieces.none() ? 1 : 0;
            without_waiting += !pieces.none() && !pieces.may_hold_secret_lines() ? 1 : 0;
            coloured += !pieces.may_hold_secret_lines() && text.find("\\u001b[0m") != std::string::npos ? 1 : 0;
        }
        expect_agreement(rules, text);
    }
    EXPECT_GT(without_words, 500u);
    EXPECT_GT(without_waiting, 500u);
    EXPECT_GT(coloured, 200u);
}

}  // namespace
}  // namespace brevora
