#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/match_values.hpp"
#include "core/redaction/named_value_members.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/redaction/redaction_edits.hpp"
#include "core/redaction/redaction_memo.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/redaction/text_forms.hpp"
#include "core/redaction/url_credentials.hpp"
#include "core/utils/lines.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::CurrentDirGuard;
using testing_support::with_crlf;
using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::random_pieces;
using testing_support::TempDir;
using testing_support::TestContext;

// Obviously fake credentials of the right shapes.
constexpr std::string_view kFakeAwsSecret = "FAKEfakeFAKEfakeFAKEfakeFAKEfake0123/+==";
constexpr std::string_view kFakeJwt =
    "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJmYWtlLXVzZXIifQ.ZmFrZS1zaWduYXR1cmUtZm9yLXRlc3Rz";

std::string pem(std::string_view label) {
    const std::string kind = label.empty() ? "PRIVATE KEY" : std::string(label) + " PRIVATE KEY";
    return "-----BEGIN " + kind + "-----\nMIIEfakeFAKEfakeFAKEfakeFAKE0123456789\nZmFrZSBrZXkgYm9keQ==\n-----END " + kind +
           "-----";
}

std::string redact(std::string_view text) { return redact_text(RedactionRules(), text); }

TEST(RedactionRules, BuiltInRulesReplaceEachKindOfSecret) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string fake_aws_secret(kFakeAwsSecret);
    const std::string fake_jwt(kFakeJwt);
    const std::vector<Case> cases = {
        {"key:\n" + pem("RSA") + "\ndone", "key:\n[PK]\ndone"},
        {pem("EC"), "[PK]"},
        {pem("OPENSSH"), "[PK]"},
        {pem(""), "[PK]"},
        {"id AKIAFAKEFAKEFAKE1234 ok", "id [AWSID] ok"},
        {"id ASIAFAKEFAKEFAKE5678 ok", "id [AWSID] ok"},
        {"aws_secret_access_key = " + fake_aws_secret, "aws_secret_access_key = [AWSKEY]"},
        {"AWS_SECRET_ACCESS_KEY: " + fake_aws_secret + "\n", "AWS_SECRET_ACCESS_KEY: [AWSKEY]\n"},
        {"ghp_FAKEfake0123456789FAKEfake0123456789", "[GHTOK]"},
        {"t=gho_FAKEfake0123456789FAKEfake end", "t=[GHTOK] end"},
        {"ghu_FAKEfake0123456789FAKEfake", "[GHTOK]"},
        {"ghs_FAKEfake0123456789FAKEfake", "[GHTOK]"},
        {"ghr_FAKEfake0123456789FAKEfake", "[GHTOK]"},
        {"Authorization: Bearer " + fake_jwt, "Authorization: Bearer [BEARER]"},
        {"authorization:bearer fake-token-1234", "authorization:bearer [BEARER]"},
        {"session " + fake_jwt + " done", "session [JWT] done"},
        {"postgres://user:pass@db.example.test/app", "postgres://[DBCRED]@db.example.test/app"},
        {"mongodb+srv://fake:fakepass@cluster0.example.test/db?retryWrites=true",
         "mongodb+srv://[DBCRED]@cluster0.example.test/db?retryWrites=true"},
        {"postgres://db.example.test/app", "postgres://db.example.test/app"},
        {"OPENAI_API_KEY=sk-fake-0123456789abcdef", "OPENAI_API_KEY=[LLMKEY]"},
        {"\"anthropic_api_key\": \"sk-ant-fake\"", "\"anthropic_api_key\": \"[LLMKEY]\""},
        {"password: hunter2fake", "password: [SEC]"},
        {"db_password=fake123 next", "db_password=[SEC] next"},
        {"aws_secret_access_key=shortfake1", "aws_secret_access_key=[SEC]"},
        {"run --token fake0123456789 --verbose", "run --token [SEC] --verbose"},
        {"run --token=fake0123456789", "run --token=[SEC]"},
        {"run --api-key fakekey", "run --api-key [SEC]"},
        {"nothing to see here", "nothing to see here"},
        {"", ""},
        // A BEGIN line without its END line goes with the key lines after it.
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIEfake\n", "[PK]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(redact(c.input), c.expected);
    }
}

// The built-in patterns applied one after another, every one of them on every text, with the
// two rewrites written out (cut-off private keys, passwords of URLs) at their places. A rule with
// a value rule replaces the value of each match that passes its checks (replace_values).
std::string rules_without_prefilter(std::string text, EditTrail* trail) {
    struct Rule {
        Regex pattern;
        std::string replacement;
        ValueRule value;
        CowText (*written)(std::string_view, EditTrail*) = nullptr;
    };
    static const std::vector<Rule> rules = [] {
        struct Row {
            const char* pattern;
            const char* replacement;
            ValueRule value;
            CowText (*written)(std::string_view, EditTrail*);
        };
        constexpr std::uint8_t kAloneInSyntax = kValueAloneAcrossLines | kReadInSyntax;
        const Row table[] = {
            {R"re((?s)-----BEGIN (?:[A-Z0-9 ]+ )?PRIVATE KEY-----.*?-----END (?:[A-Z0-9 ]+ )?PRIVATE KEY-----)re", "[PK]", {}, nullptr},
            {"", "", {}, &redact_unended_private_keys},
            {R"re((?im)\b((?:aws_)?secret(?:_access)?_key\s*[=:]\s*)([A-Za-z0-9/+=]{24,}))re", "", {"[AWSKEY]", 2, 3, kAloneInSyntax}, nullptr},
            {R"re(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)re", "[AWSID]", {}, nullptr},
            {R"re(\bgh[pousr]_[A-Za-z0-9_]{20,}\b)re", "[GHTOK]", {}, nullptr},
            {R"re((?i)((?:["']?)authorization(?:["']?)\s*[:=]\s*["']?bearer\s+)([A-Za-z0-9._~+/=-]{8,}))re", "",
             {"[BEARER]", 2, 3, kAloneInSyntax}, nullptr},
            {R"re(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\b)re", "[JWT]", {}, nullptr},
            {"", "", {}, &redact_url_credentials},
            {R"re((?i)\b((?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|redis|mssql)://)[^@\s/]+@)re", "${1}[DBCRED]@", {},
             nullptr},
            {R"re((?im)((?:["']?)(?:openai|deepseek|anthropic|gemini|google|azure[_-]?openai|groq|mistral|cohere|huggingface|openrouter|xai|replicate)[_-]?(?:api[_-]?key|token)(?:\\?["'])?\s*[:=]\s*(?:\\?["'])?)([A-Za-z0-9_-][^\s,"'}\]]*))re",
             "", {"[LLMKEY]", 2, 3, kAloneInSyntax}, nullptr},
            {R"re((?im)((?:["']?)(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*(?:\\?["'])?\s*[:=]\s*)(?:"([^"\n]*[ \t][^"\n]*)"|'([^'\n]*[ \t][^'\n]*)'|\\"((?:[^"\\\n]|\\[^"\n])*[ \t](?:[^"\\\n]|\\[^"\n])*)\\"))re",
             "", {"[SEC]", 2, 5, kAloneInSyntax}, nullptr},
            {R"re((?im)((?:["']?)(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*(?:\\?["'])?\s*[:=]\s*(?:\\?["'])?)([A-Za-z0-9_-][^\s,"'}\]]*))re", "",
             {"[SEC]", 2, 3, kAloneInSyntax}, nullptr},
            {R"re((?im)\bmachine[ \t]+\S+(?:[ \t]+(?:login|account|port)[ \t]+\S+)*[ \t]+password[ \t]+(\S+)|^[ \t]*machine[ \t]+\S+[ \t]*\r?\n[ \t]*login[ \t]+\S+[ \t]*\r?\n[ \t]*password[ \t]+(\S+)[ \t]*\r?$|^[ \t]*login[ \t]+\S+[ \t]*\r?\n[ \t]*password[ \t]+(\S+)[ \t]*\r?$)re",
             "", {"[SEC]", 1, 4, kReadInSyntax}, nullptr},
            {R"re((?i)(<((?:[A-Za-z_][A-Za-z0-9_.-]*:)?(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*)(?:\s[^<>]*[^<>/])?>\s*)(?:<!\[CDATA\[((?s:.*?))\]\]>|([^<\s](?:[^<]*[^<\s])?))\s*</((?:[A-Za-z_][A-Za-z0-9_.-]*:)?[A-Za-z_][A-Za-z0-9_.-]*)\s*>)re",
             "", {"[SEC]", 3, 5, kOwnEndTag}, nullptr},
            {R"re((?i)(\bname["']?\s*[:=]\s*["']?(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*["']?\s*,?\s*["']?value["']?\s*[:=]\s*)(?:"([^"\n]*)"|'([^'\n]*)'|([^\s"',}\]>](?:[^\n,}\]>]*[^\s,}\]>])?)))re", "",
             {"[SEC]", 2, 5}, nullptr},
            {R"re((?i)(\bvalue["']?\s*[:=]\s*)(?:"([^"\n]*)"|'([^'\n]*)'|([^\s"',}\]>](?:[^\n,}\]>]*[^\s,}\]>])?))(\s*,?\s*["']?name["']?\s*[:=]\s*["']?(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*))re", "",
             {"[SEC]", 2, 5}, nullptr},
            {"", "", {}, &redact_named_values},
            {R"re((?i)(--(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)(?:=|\s+))([A-Za-z0-9_-][^\s]+))re",
             "", {"[SEC]", 2, 3, kAloneInSyntax}, nullptr},
        };
        std::vector<Rule> list;
        for (const Row& row : table) list.push_back({Regex(row.pattern), row.replacement, row.value, row.written});
        return list;
    }();
    for (const Rule& rule : rules) {
        if (rule.written != nullptr) {
            text = std::move(rule.written(text, trail)).into_string();
            continue;
        }
        CowText next = CowText::borrowed(text);
        if (rule.value.groups_end != 0) {
            ValueReader reader(text);
            next = replace_values(rule.pattern, rule.value, text, 0, text, trail, 0, reader);
        } else {
            next = rule.pattern.replace_all_with(text, [&](const Captures& caps, std::string& out) {
                const std::size_t written = out.size();
                caps.expand(rule.replacement, out);
                if (trail != nullptr) trail->replaced(caps.start(), caps.text(), written, std::string_view(out).substr(written));
            });
        }
        if (!next.is_owned()) continue;
        if (trail != nullptr) trail->end_rewrite();
        text = std::move(next).into_string();
    }
    return text;
}

// The same, with a value on a later line than its name judged right after the name, the bytes
// between them (the log prefix that its line repeats from the name's line, the members of JSON
// records around the two) judged on their own, and the later pairs of two JSON records judged as
// forms of the text.
std::string redact_without_prefilter(const std::string& text) {
    const NameValueGaps gaps = name_value_gaps(text);
    const std::vector<ByteRange>& prefixes = gaps.gaps;
    if (prefixes.empty()) return rules_without_prefilter(text, nullptr);
    std::string blanked = text;
    std::vector<RedactionEdit> prefix_edits;  // what the rules find in a prefix on its own
    for (const ByteRange prefix : prefixes) {
        const std::string bytes = text.substr(prefix.from, prefix.to - prefix.from);
        EditTrail trail;
        const std::string redacted = rules_without_prefilter(bytes, &trail);
        for (RedactionEdit& edit : trail.edits(redacted)) {
            prefix_edits.push_back({prefix.from + edit.from, prefix.from + edit.to, std::move(edit.text)});
        }
        blanked.replace(prefix.from, bytes.size(), bytes.size(), ' ');
    }
    for (const TextForm& form : gaps.later_pairs) {
        EditTrail trail;
        const std::string redacted = rules_without_prefilter(form.text(), &trail);
        for (RedactionEdit& edit : trail.edits(redacted)) {
            const ByteRange range = form.base_range(edit.from, edit.to);
            prefix_edits.push_back({range.from, range.to, std::move(edit.text)});
        }
    }
    EditTrail trail;
    const std::string redacted = rules_without_prefilter(blanked, &trail);
    return apply_edits(text, join_edits(trail.edits(redacted), std::move(prefix_edits)));
}

TEST(RedactionRules, SkippingRulesWithoutTheirFixedPartsChangesNoAnswer) {
    const std::vector<std::string> pieces = {
        "Private Key",  "PRIVATE KEY-----", "-----BEGIN RSA ", "-----END ", "secret_key=", "AKIA", "asia",
        "ghp_",         "Bearer ",          "Authorization: ", "eyJ",        "://",         "postgres", "key",
        "tOkEn",        "password",         "--",              "=",          ": ",          " ",        "\n",
        "abcdefghijklmnopqrstuvwxyz012345", "ABCDEFGHIJKLMNOP", "[AWSKEY]", "[LLMKEY]", "openai_token", "@host",
        "\"",           "keyJ",             "x.y.z",           "api_key",    "\xC3\xA9",  "'",  "\t",
        "\xC2\xA0",     "_x.",              "--client-secret",  "mongodb+srv://", "openai",  "GOOGLE_API_KEY",
        // Provider names with and without a key's name after them.
        "xAI",          "Mistral-",         "google.",          "api",        "-",          "_",        "azure-openai",
        // Letters outside ASCII that the case-insensitive rules fold to "s" and "k".
        "\xC5\xBF",     "\xE2\x84\xAA",   "pa\xC5\xBF\xC5\xBFword", "to\xE2\x84\xAA" "en", "POSTGRE\xC5\xBF://",
        "-----BEGIN PRIVATE KEY-----", "MIIEfake",  "Proc-Type: 4", "\r\n",  "\"Authorization\": \"Bearer ",
        // URLs with passwords, .netrc entries, elements, attributes and members that name secrets.
        "https://",     "u:pw",             "/x@y",             "rediss://:", "machine ",  " login u ", " password ",
        "<password>",   "</password>",      "<ns:api_token a=\"b\">", "name",  "value",     "\"name\": \"API_TOKEN\"",
        "\n  login u\n", "login",
        ", \"value\": ", "- name: DB_PASSWORD\n", "  value: ", "name=\"password\" ", "value=\"x y\"", "= \"a b\"",
        "'a b'",        "Authorization = ", "\"Bearer ",
        // JSON records whose strings end with names, and colour codes written as JSON escapes.
        "{\"a\":\"password:\",\"b\":\"token:\"}\n", "{\"b\":\"", "{\"a\":\"", "\"}\n", "\\u001b[0m", "\\u001B[1;32m",
    };
    std::mt19937 random(20);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_pieces(pieces, 12, random);
        ASSERT_EQ(redact(text), redact_without_prefilter(text)) << text;
    }
}

TEST(RedactionRules, AssignmentsFoundAroundTheirKeyWordsAreAllTheAssignments) {
    // Names, separators and values next to each other, with every kind of white space and every
    // byte that ends a value, so that assignments cross lines, share names and follow each other.
    const std::vector<std::string> pieces = {
        "token", "KEY", "Secret", "password", "api-key", "client_secret", "private key", "x", "a.b", "-", "_",
        "=",     ":",   " ",      "\t",       "\n",      "\v",            "\f",          "\r", "\"", "'", ",",
        "}",     "]",   "[",      "{",        "hunter2", "[SEC]",         "\xC2\xA0",   "\xC2\x85", "\xE3\x80\x80",
        "\xC3\xA9", "value-1", "@", "/", "secret_key = ", "FAKEfakeFAKEfakeFAKEfake0123/+==", "aws_", "_access",
        "_key", "\"hunter 2\"", "'a b'", " x", "\xE2\x80\xA8", "\xE2\x80\x83", "pa\xC5\xBF\xC5\xBFword",
    };
    std::mt19937 random(45);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_pieces(pieces, 14, random);
        ASSERT_EQ(redact(text), redact_without_prefilter(text)) << text;
    }
}

TEST(RedactionRules, RedactionsRememberedWithinACallAnswerAsFreshOnes) {
    const std::string padding(600, 'x');
    const std::vector<std::string> texts = {
        padding + " password=hunter2value\n",
        padding + "\nplain log line\n",
        // Rewritten by the connection-URI rule into the same bytes.
        padding + " postgres://[DBCRED]@db.example.test/app\n",
        padding + " hunter7 in the log\n",
        // Too long to be kept as a copy: known by its place, length and hash.
        std::string(600 * 1024, 'y') + " token: hunter2value",
        // A slice of a line or two, remembered as well.
        "2024-01-02 03:04:05 worker-3 connected with password=hunter2value to the queue\n",
        "2024-01-02 03:04:06 worker-3 took job 17 from the queue and ran it in 12 ms\n",
    };
    const RedactionRules builtin;
    const RedactionRules custom(std::make_shared<const UserRedactionRules>(
        UserRedactionRules{read_custom_rule_lines("hunter\\d\n"), read_allowlist_lines("")}));
    struct Fresh {
        std::string redacted;
        bool changes;
        bool holds;
    };
    std::vector<Fresh> fresh;
    for (const RedactionRules* rules : {&builtin, &custom}) {
        for (const std::string& text : texts) {
            fresh.push_back({redact_text(*rules, text), rules->changes(text), holds_secret(rules, text)});
        }
    }
    ASSERT_FALSE(fresh[2].changes);
    ASSERT_TRUE(fresh[texts.size() + 3].changes);
    ASSERT_TRUE(fresh[5].changes);
    ASSERT_FALSE(fresh[6].changes);
    // Each text redacted by one rule set right after the other, the claim first and then the
    // compress as the dispatcher asks, and the other way round the second time.
    const RedactionMemo::Scope call;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t t = 0; t < texts.size(); ++t) {
            for (std::size_t r = 0; r < 2; ++r) {
                const RedactionRules& rules = r == 0 ? builtin : custom;
                const Fresh& expected = fresh[r * texts.size() + t];
                SCOPED_TRACE(testing::Message() << "text " << t << ", rules " << r);
                if (round == 0) EXPECT_EQ(rules.changes(texts[t]), expected.changes);
                EXPECT_EQ(redact_text(rules, texts[t]), expected.redacted);
                EXPECT_EQ(rules.changes(texts[t]), expected.changes);
                EXPECT_EQ(holds_secret(&rules, texts[t]), expected.holds);
            }
        }
    }
}

TEST(RedactionRules, ALongTextChangedInPlaceIsRedactedAnew) {
    const RedactionRules rules;
    const RedactionMemo::Scope call;
    std::string text = std::string(600 * 1024, 'y') + " token: hunter2value";
    const std::string redacted = std::string(600 * 1024, 'y') + " token: [SEC]";
    EXPECT_TRUE(rules.changes(text));
    EXPECT_EQ(std::move(rules.redact(text)).into_string(), redacted);
    // Asked again once its redaction was handed over.
    EXPECT_EQ(std::move(rules.redact(text)).into_string(), redacted);
    // The same place and length, other bytes.
    std::fill(text.end() - 20, text.end(), 'z');
    EXPECT_FALSE(rules.changes(text));
    EXPECT_EQ(std::move(rules.redact(text)).into_string(), text);
}

TEST(RedactionRules, CustomRulesAndAllowlist) {
    struct Case {
        std::string rules;
        std::string allowlist;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // An allowlisted whole match stays; a match that only holds an allowlisted text does not.
        {"build-[0-9]+\n", "build-42\n", "build-42 build-421", "build-42 [UR]"},
        // An empty match puts the marker at every position.
        {"x*\n", "", "ab", "[UR]a[UR]b[UR]"},
        // Custom rules see the markers that built-in rules wrote.
        {"\\[SEC\\]\n", "", "password: fake1", "password: [UR]"},
        // "$" in the match or the pattern is never expanded.
        {"\\$[a-z]+\n", "", "cost $abc", "cost [UR]"},
        // Comments (indented too) and blank lines are skipped; a "#" after a pattern belongs to it.
        {"  # a comment\n\n\tfoo#bar\n", "", "foo#bar foo", "[UR] foo"},
        // A pattern that does not compile is skipped, the others still apply.
        {"(unclosed\n(?=lookahead)\nfake-[0-9]+\r\n", "", "id fake-12", "id [UR]"},
        // The allowlist never exempts what built-in rules find.
        {"nothing-matches-this\n", "hunter2fake\n", "password: hunter2fake", "password: [SEC]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        UserRedactionRules user{read_custom_rule_lines(c.rules), read_allowlist_lines(c.allowlist)};
        const RedactionRules rules(std::make_shared<const UserRedactionRules>(std::move(user)));
        EXPECT_EQ(std::move(rules.redact(c.input)).into_string(), c.expected);
    }
}

TEST(RedactionRules, FileLinesAreTrimmedAndCountedAlike) {
    EXPECT_EQ(read_custom_rule_lines("a\nb\r\nc").size(), 3u);
    EXPECT_EQ(read_custom_rule_lines("a\r\nb\r\nc\r\n").size(), 3u);
    // A byte-order mark is not white space: it stays at the start of the first pattern, whose
    // "#" then no longer starts a comment.
    EXPECT_EQ(read_custom_rule_lines("\xEF\xBB\xBF# not a comment\nfoo\n").size(), 2u);
    const AllowList allow = read_allowlist_lines(" one \r\n# comment\none\n two\n");
    EXPECT_EQ(allow, (AllowList{"one", "two"}));
}

TEST(RedactionRules, HugeOrCostlyRuleFilesStayBounded) {
    // A pattern far beyond the engine's limits is skipped; so is everything past the budget.
    const auto huge_line = [](std::size_t bytes) { return std::string(bytes, 'a'); };
    EXPECT_TRUE(testing_support::grows_linearly((10u << 20) / 4, huge_line, [](const std::string& text) {
        EXPECT_TRUE(read_custom_rule_lines(text).empty());
    }));
    const auto many = [](std::size_t bytes) {
        std::string text;
        for (int i = 0; text.size() < bytes; ++i) text += "r" + std::to_string(i) + "\n";
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly((10u << 20) / 4, many, [](const std::string& text) {
        EXPECT_EQ(read_custom_rule_lines(text).size(), kMaxCustomRules);
    }));
    // A pattern that backtracking engines take exponential time for runs in linear time.
    UserRedactionRules user{read_custom_rule_lines("(a+)+$\n"), {}};
    ASSERT_EQ(user.rules.size(), 1u);
    const RedactionRules rules(std::make_shared<const UserRedactionRules>(std::move(user)));
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, huge_line, [&](const std::string& text) {
        EXPECT_EQ(std::move(rules.redact(text + "!")).into_string(), text + "!");
        EXPECT_EQ(std::move(rules.redact(text)).into_string(), "[UR]");
    }));
}

TEST(PrivacyPlugin, ReadsTheRedactionFilesOfTheCurrentDirectory) {
    TempDir dir;
    CurrentDirGuard cwd(dir.path());
    EXPECT_EQ(PrivacyPlugin().rules().user_rule_count(), 0u);
    dir.write(".brevora-redact.toml", "# team rules\ninternal-[0-9]+\n(broken\nsvc_[a-z]+\n  # indented\nacct[0-9]{4}\n");
    dir.write(".brevora-redact-allowlist", "internal-000\n");
    const PrivacyPlugin plugin;
    EXPECT_EQ(plugin.rules().user_rule_count(), 3u);
    TestContext context;
    const PluginOutput output =
        plugin.compress(make_slice("internal-000 internal-7 svc_billing acct1234\n"), context.ctx);
    EXPECT_EQ(joined_text(output),
              "internal-000 [UR] [UR] [UR]\n\n[legend] [UR]=user-rule-redaction (irreversible)");
    EXPECT_EQ(output.metadata->at("privacy.user_rule_count"), "3");
    // Unchanged files are not compiled again.
    EXPECT_EQ(load_user_redaction_rules(), load_user_redaction_rules());
    // A pattern that backtracking engines take exponential time for, from the file as well.
    dir.write(".brevora-redact.toml", "(a+)+$\n");
    const PrivacyPlugin linear;
    const auto letters = [](std::size_t count) { return std::string(count, 'a'); };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, letters, [&](const std::string& text) {
        EXPECT_EQ(redact_text(linear.rules(), text), "[UR]");
        EXPECT_EQ(redact_text(linear.rules(), text + "b"), text + "b");
    }));
    // A rules file that is not UTF-8 gives no rules.
    dir.write(".brevora-redact.toml", "\xFF\xFE" "abc\n");
    EXPECT_EQ(PrivacyPlugin().rules().user_rule_count(), 0u);
}

TEST(PrivacyPlugin, ClaimsExactlyTheTextsRedactionChanges) {
    const PrivacyPlugin plugin = PrivacyPlugin::with_builtin_rules();
    struct Case {
        std::string_view text;
        bool claims;
    };
    const Case cases[] = {
        {"plain build output, no secrets", false},
        {"password: fake1", true},
        // Already redacted: the rules find their own markers and change nothing.
        {"postgres://[DBCRED]@host/db password: [SEC]", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plugin.can_handle(make_slice(c.text)), std::make_pair(c.claims, 1.0f));
    }
}

TEST(PrivacyPlugin, LegendCountsEveryMarkerWhereverItStands) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[[SEC][SEC]][SEC][SEC", "[legend] [SEC]=secret-redaction (irreversible)"},
        {"[AWSID][AWSKEY][AWS] [PK]", "[legend] [AWSKEY]=aws-secret-key-redaction [AWSID]=aws-access-key-id-redaction "
                                      "[PK]=private-key-redaction (irreversible)"},
        {"[UR][URL][U] [SEC] [", ""},
        {"[JWT]\n[BEARER]\n[GHTOK]", "[legend] [GHTOK]=github-token-redaction [BEARER]=bearer-token-redaction "
                                      "[JWT]=jwt-redaction (irreversible)"},
        {"[LLMKEY] [DBCRED] [UR]", "[legend] [UR]=user-rule-redaction [LLMKEY]=llm-api-key-redaction "
                                   "[DBCRED]=db-credential-redaction (irreversible)"},
        {"", ""},
    };
    for (const auto& [text, legend] : cases) EXPECT_EQ(redaction_legend(text), legend) << text;
}

TEST(PrivacyPlugin, LegendFollowsThreeMarkersOrMore) {
    const PrivacyPlugin plugin = PrivacyPlugin::with_builtin_rules();
    struct Case {
        std::string_view input;
        std::string_view output;
    };
    const Case cases[] = {
        {"password: a1", "password: [SEC]"},
        {"password: a1 token: b2", "password: [SEC] token: [SEC]"},
        {"password: a1 token: b2 secret: c3",
         "password: [SEC] token: [SEC] secret: [SEC]\n[legend] [SEC]=secret-redaction (irreversible)"},
        {"password: a1\ntoken: b2\nid AKIAFAKEFAKEFAKE1234\n",
         "password: [SEC]\ntoken: [SEC]\nid [AWSID]\n\n"
         "[legend] [SEC]=secret-redaction [AWSID]=aws-access-key-id-redaction (irreversible)"},
        // Markers already in the text count too, even without a secret.
        {"[SEC] [SEC] [PK]", "[SEC] [SEC] [PK]\n[legend] [SEC]=secret-redaction [PK]=private-key-redaction (irreversible)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TestContext context;
        const PluginOutput output = plugin.compress(make_slice(c.input), context.ctx);
        ASSERT_EQ(output.tokens.size(), 1u);
        EXPECT_EQ(output.tokens[0].text, c.output);
        EXPECT_EQ(output.plugin_name, "privacy");
        const std::map<std::string, std::string> metadata = {
            {"privacy.redacted", "true"}, {"privacy.mode", "irreversible"}, {"privacy.user_rule_count", "0"}};
        EXPECT_EQ(output.metadata, metadata);
        EXPECT_EQ(plugin.decompress(output.tokens[0].text, Dictionary{}), c.output);
    }
}

TEST(PrivacyPlugin, HoldsSecretLooksThroughTerminalEscapes) {
    const PrivacyPlugin plugin = PrivacyPlugin::with_builtin_rules();
    EXPECT_FALSE(holds_secret(nullptr, "password: fake1"));
    EXPECT_TRUE(holds_secret(&plugin.rules(), "password: fake1"));
    EXPECT_TRUE(holds_secret(&plugin.rules(), "id AKIA\x1b[1mFAKEFAKEFAKE1234\x1b[0m"));
    EXPECT_FALSE(holds_secret(&plugin.rules(), "\x1b[1mplain\x1b[0m"));
}

TEST(PrivateKeyLines, FollowsEachBlockFromItsBeginLineToItsEndLine) {
    PrivateKeyLines key_lines;
    const std::pair<std::string_view, bool> lines[] = {
        {"before", false},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", true},
        {"b3BlbnNzaC1rZXktdjEAAAAAfake", true},
        {"-----END OPENSSH PRIVATE KEY-----", true},
        {"after", false},
        {"x -----BEGIN PRIVATE KEY-----abc-----END PRIVATE KEY----- y", true},
        {"still outside", false},
        {"Loading PRIVATE KEY----- banner", false},
    };
    for (const auto& [line, within] : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(key_lines.within(line), within);
    }
}

// Told which text its lines come from, the follower answers as one that searches every line,
// also where a block left open by one text goes on in the next text, which holds no marker.
TEST(PrivateKeyLines, ToldTheTextItAnswersAsTheSearchOfEachLine) {
    const std::vector<std::vector<std::string_view>> texts_in_turn = {
        {"plain\nlines only\n"},
        {"a\n-----BEGIN RSA PRIVATE KEY-----\nMIIfake\n-----END RSA PRIVATE KEY-----\nb\n"},
        {"x\n-----BEGIN PRIVATE KEY-----\nMIIfake\n", "MIImore\n\nafter the body\n", "plain\n"},
        {"x\n-----BEGIN PRIVATE KEY-----\nMIIfake\n-----END PRIVATE KEY-----\n", "plain\nlines\n"},
    };
    for (const std::vector<std::string_view>& texts : texts_in_turn) {
        PrivateKeyLines told;
        PrivateKeyLines searching;
        for (const std::string_view text : texts) {
            told.expect_markers(holds_private_key_marker(text));
            for (const std::string_view line : lines(text)) {
                SCOPED_TRACE(std::string(line));
                EXPECT_EQ(told.within(line), searching.within(line));
                EXPECT_EQ(told.open(), searching.open());
                EXPECT_EQ(told.in_body(), searching.in_body());
                EXPECT_EQ(told.began(), searching.began());
            }
        }
        // Lines of any text are searched again.
        told.expect_markers(true);
        EXPECT_TRUE(told.within("-----BEGIN PRIVATE KEY-----"));
    }
}

}  // namespace
}  // namespace brevora

// Routing of slices with secrets through the dispatcher and the pipeline.
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/content_analyzer/content_analyzer.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

// Claims every slice with confidence 0.9 and writes "<name>" for it; peels the first line off
// as the envelope when registered as "syslog".
class ClaimAllPlugin : public Plugin {
public:
    explicit ClaimAllPlugin(std::string_view name) : name_(name) {}
    std::type_index type_id() const override { return typeid(ClaimAllPlugin); }
    std::string_view name() const override { return name_; }
    std::uint8_t priority() const override { return 10; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {true, 0.9f}; }
    PluginOutput compress(const Slice&, PluginCallContext&) const override {
        return PluginOutput{{Token::make_text("<" + std::string(name_) + ">")}, std::nullopt, name()};
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
    std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const override {
        if (name_ != "syslog") return std::nullopt;
        const std::size_t cut = text.find('\n');
        return std::pair{std::string(text.substr(0, cut)), std::string(text.substr(cut + 1))};
    }

private:
    std::string_view name_;
};

PluginList privacy_and(std::string_view other) {
    PluginList plugins;
    plugins.push_back(std::make_unique<ClaimAllPlugin>(other));
    plugins.push_back(std::make_unique<PrivacyPlugin>(PrivacyPlugin::with_builtin_rules()));
    return plugins;
}

TEST(SecretRouting, DispatcherGivesThePrivacyPluginEverySliceItClaimsFirst) {
    PluginDispatcher dispatcher(privacy_and("sticky"), true);
    ASSERT_NE(dispatcher.redaction_rules(), nullptr);
    TestContext context;
    const std::vector<std::string_view> preferred = {"sticky"};
    struct Case {
        std::string_view text;
        std::string_view output;
    };
    const Case cases[] = {
        {"password: fake1", "password: [SEC]"},
        // No keyword of the quick skip in it.
        {"AKIAFAKEFAKEFAKE1234", "[AWSID]"},
        {"id \x1b[1mAKIAFAKEFAKEFAKE1234\x1b[0m", "id [AWSID]"},
        {"nothing hidden: here", "<sticky>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StickySlot sticky = "sticky";
        const PluginOutput output = dispatcher.dispatch(make_slice(c.text), preferred, context.ctx, sticky);
        EXPECT_EQ(joined_text(output), c.output);
        EXPECT_EQ(sticky, "sticky");
    }
    // Ranking never asks it again.
    EXPECT_EQ(dispatcher.collect_plugin_candidates(make_slice("password: fake1")).size(), 1u);
}

std::string output_json(const std::string& text, PipelineConfig config = {}, PluginList plugins = default_plugins()) {
    CompressionPipeline pipeline(std::move(config), std::move(plugins));
    return write_compression_output(pipeline.compress(text));
}

TEST(SecretRouting, RepeatedSecretsNeverReachTheDictionary) {
    const std::string token = "ghp_FAKEfake0000FAKEfake1111FAKEfake2222";
    const std::string key_body = "MIIEfakeFAKEfakeFAKEfakeFAKEfake0123456789abcdefFAKEfakeFAKEfake00";
    const std::string key = "-----BEGIN RSA PRIVATE KEY-----\n" + key_body + "\n" + key_body +
                            "1\n-----END RSA PRIVATE KEY-----\n";
    std::string log;
    for (int i = 0; i < 40; ++i) {
        log += "step " + std::to_string(i) + ": compiling module number " + std::to_string(i) + "\n";
        log += "export GITHUB_TOKEN=" + token + "\n";
        log += "a line that repeats and may well become a reference\n";
        if (i % 10 == 0) log += key + "\n";
    }
    log += "cc -DAPI_SECRET=" + token + " -c main.c -o main.o\n";
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    for (const PipelineConfig& config : {PipelineConfig{}, parallel}) {
        SCOPED_TRACE(config.parallel_threshold);
        const std::string json = output_json(log, config);
        EXPECT_EQ(json.find(token), std::string::npos);
        EXPECT_EQ(json.find("FAKEfake"), std::string::npos);
        EXPECT_NE(json.find("[PK]"), std::string::npos);
        EXPECT_NE(json.find("[GHTOK]"), std::string::npos);
        // Lines without secrets are still de-duplicated.
        EXPECT_NE(json.find("{\"DictRef\":\"$M"), std::string::npos);
    }
}

TEST(SecretRouting, TheEnvelopeOfAPeeledDocumentIsRedacted) {
    const std::string document =
        "Jan 12 10:00:01 host sshd[123]: login with password=fake-hunter2 from 10.0.0.1 port 22\n"
        "Jan 12 10:00:02 host systemd[1]: Started Session 1 of user root.\n"
        "Jan 12 10:00:03 host kernel: [   12.345678] eth0: link becomes ready\n"
        "Jan 12 10:00:04 host CRON[555]: (root) CMD (run-parts /etc/cron.hourly)\n"
        "Jan 12 10:00:05 host sshd[124]: pam_unix(sshd:session): session opened for user root\n";
    ASSERT_EQ(document_skin(document), ContentCategory::syslog);
    CompressionPipeline pipeline(PipelineConfig{}, privacy_and("syslog"));
    const CompressionOutput output = pipeline.compress(document);
    ASSERT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens[0].text,
              "Jan 12 10:00:01 host sshd[123]: login with password=[SEC] from 10.0.0.1 port 22\n<syslog>\n");
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

TEST(PrivateKeyLines, ACutInsideABlockMovesPastItsEndLine) {
    const std::string text = "a\n-----BEGIN PRIVATE KEY-----\nbody1\nbody2\n-----END PRIVATE KEY-----\nz\n";
    const std::size_t inside = text.find("body2");
    const std::size_t after_end = text.find("z\n");
    EXPECT_EQ(cut_past_private_key(text, 0, inside, text.size()), after_end);
    EXPECT_EQ(cut_past_private_key(text, 0, after_end, text.size()), after_end);
    EXPECT_EQ(cut_past_private_key(text, 0, 2, text.size()), 2u);
    // Key lines go together whatever the limit.
    EXPECT_EQ(cut_past_private_key(text, 0, inside, inside + 3), after_end);
    // The END line lies beyond the limit after a line that is not key material, or the block
    // began before the chunk: the cut stays.
    const std::string mixed = "a\n-----BEGIN PRIVATE KEY-----\nbody 1\nbody2\n-----END PRIVATE KEY-----\nz\n";
    const std::size_t mixed_inside = mixed.find("body2");
    EXPECT_EQ(cut_past_private_key(mixed, 0, mixed_inside, mixed_inside + 3), mixed_inside);
    EXPECT_EQ(cut_past_private_key(mixed, 0, mixed_inside, mixed.size()), mixed.find("z\n"));
    EXPECT_EQ(cut_past_private_key(text, inside, inside + 6, text.size()), inside + 6);
}

TEST(PrivateKeyLines, MarkersFoundOnceCutAsTheSearchBeforeEachCut) {
    const std::string key = "-----BEGIN PRIVATE KEY-----\nbody\n-----END PRIVATE KEY-----\n";
    const std::vector<std::string> texts = {
        "no key at all\nline two\n",
        "a\n" + key + "z\n",
        "PRIVATE KEY-----\n" + key + key + "-----BEGIN RSA PRIVATE KEY-----\nopen to the end\n",
        "x-----BEGIN PRIVATE KEY----------END PRIVATE KEY-----\n" + key,
    };
    for (const std::string& text : texts) {
        const std::vector<std::size_t> markers = private_key_markers(text);
        std::vector<std::size_t> expected;
        for (std::size_t at = text.find("PRIVATE KEY-----"); at != std::string::npos;
             at = text.find("PRIVATE KEY-----", at + 1)) {
            expected.push_back(at);
        }
        EXPECT_EQ(markers, expected) << text;
        for (std::size_t from = 0; from < text.size(); from += 7) {
            for (std::size_t cut = from + 1; cut <= text.size(); ++cut) {
                for (const std::size_t limit : {cut, cut + 20, text.size()}) {
                    EXPECT_EQ(cut_past_private_key(text, markers, from, cut, limit),
                              cut_past_private_key(text, from, cut, limit))
                        << text << " " << from << " " << cut << " " << limit;
                }
            }
        }
    }
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

// The texts of a table redacted as the event log and the privacy plugin redact them.
struct RedactCase {
    std::string input;
    std::string expected;
};

void expect_redacted(const std::vector<RedactCase>& cases) {
    const PrivacyPlugin plugin = PrivacyPlugin::with_builtin_rules();
    for (const RedactCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(redact_text(plugin.rules(), c.input), c.expected);
        EXPECT_EQ(plugin.can_handle(make_slice(c.input)).first, c.input != c.expected);
    }
}

TEST(RedactionRules, NamesThatMatchOnlyThroughCaseFoldingAreRedacted) {
    // "\u017F" folds to "s" and "\u212A" to "k" in the rules that ignore case.
    expect_redacted({
        {"pa\u017F\u017Fword: hunter2value\n", "pa\u017F\u017Fword: [SEC]\n"},
        {"api_to\u212Aen=hunter2value", "api_to\u212Aen=[SEC]"},
        {"run --pa\u017F\u017Fword hunter2value", "run --pa\u017F\u017Fword [SEC]"},
        {"{\"client_\u017Fecret\": \"hunter2value\"}", "{\"client_\u017Fecret\": \"[SEC]\"}"},
        {"aws_\u017Fecret_access_\u212Aey = FAKEfakeFAKEfakeFAKEfake0123/+==",
         "aws_\u017Fecret_access_\u212Aey = [AWSKEY]"},
        {"url postgre\u017F://admin:hunter2value@db.example.test/app", "url postgre\u017F://[DBCRED]@db.example.test/app"},
        {"DEEP\u017FEE\u212A_API_KEY=sk-hunter2value", "DEEP\u017FEE\u212A_API_KEY=[LLMKEY]"},
        // The letters alone, or in a name of no rule, change nothing.
        {"\u017F\u212A\u017F\u212A: value", "\u017F\u212A\u017F\u212A: value"},
        {"cla\u017F\u017F Main \u212Aelvin", "cla\u017F\u017F Main \u212Aelvin"},
    });
}

TEST(RedactionRules, OneKeyWordRepeatedIsDecidedInLinearTime) {
    // The cases with each word repeated to `bytes`.
    const auto cases = [](std::size_t bytes) {
        const auto repeated = [&](std::string_view word) {
            std::string text;
            while (text.size() < bytes) text += word;
            return text;
        };
        // Every key word of a run of name characters waits for the end of the run to know whether an
        // assignment follows, and every assignment for the end of its value.
        const std::string tokens = repeated("token");
        const std::string secrets = repeated("xsecret");
        const std::string keys = repeated("api_key.");
        // Every key word of a long value is followed by an assignment that runs to the value's end.
        const std::string values = repeated("x:token=");
        return std::vector<RedactCase>{
            {"token=" + values, "token=[SEC]"},
            {tokens, tokens},
            {tokens + "s: hunter2value", tokens + "s: [SEC]"},
            {secrets + " =\thunter2value", secrets + " =\t[SEC]"},
            {"\"" + keys + "\": \"hunter2value\"", "\"" + keys + "\": \"[SEC]\""},
            {keys + " " + tokens, keys + " " + tokens},
        };
    };
    const auto redacted = [](const RedactCase& c) { expect_redacted({c}); };
    for (std::size_t i = 0; i < cases(0).size(); ++i) {
        const auto case_at = [&](std::size_t bytes) { return cases(bytes)[i]; };
        EXPECT_TRUE(testing_support::grows_linearly((1u << 20) / 4, case_at, redacted)) << i;
    }
}

TEST(RedactionRules, BearerCredentialsInJsonFormAreRedacted) {
    const std::string jwt(kFakeJwt);
    expect_redacted({
        {"{\"Authorization\": \"Bearer abcdefgh12345xyz\"}", "{\"Authorization\": \"Bearer [BEARER]\"}"},
        {"{\"authorization\":\"bearer abcdefgh12345xyz\"}", "{\"authorization\":\"bearer [BEARER]\"}"},
        {"{'Authorization': 'Bearer abcdefgh12345xyz'}", "{'Authorization': 'Bearer [BEARER]'}"},
        {"headers:\n  Authorization: \"Bearer abcdefgh12345xyz\"\n", "headers:\n  Authorization: \"Bearer [BEARER]\"\n"},
        // A web token as the credential is the bearer's, not the token rule's.
        {"{\"Authorization\": \"Bearer " + jwt + "\"}", "{\"Authorization\": \"Bearer [BEARER]\"}"},
        {"Authorization: Bearer abcdefgh12345xyz", "Authorization: Bearer [BEARER]"},
        // Credentials shorter than 8 characters stay.
        {"{\"Authorization\": \"Bearer abc\"}", "{\"Authorization\": \"Bearer abc\"}"},
    });
}

TEST(RedactionRules, APrivateKeyWithoutItsEndLineGoesWithItsKeyLines) {
    const std::string begin = "-----BEGIN RSA PRIVATE KEY-----";
    expect_redacted({
        {begin + "\nMIIEfakeFAKEfake0123456789\nZmFrZSBrZXkgYm9keQ==\n", "[PK]\n"},
        {"log: " + begin + "\nMIIEfake\nZmFr==\nnext: the log goes on\n", "log: [PK]\nnext: the log goes on\n"},
        // PEM header lines and blank lines within the block; blank lines after it stay.
        {begin + "\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00112233\n\nMIIEfake\nZmFr\n\n\nall done\n",
         "[PK]\n\n\nall done\n"},
        // A word alone on a line is Base64 as well.
        {begin + "\nMIIEfake\nZmFr\ndone\nall done\n", "[PK]\nall done\n"},
        {begin + "\r\nMIIEfake\r\nZmFr==\r\nnext\tline\r\n", "[PK]\r\nnext\tline\r\n"},
        // Indented, as in a YAML block.
        {"key: |\n  " + begin + "\n  MIIEfake\n  ZmFr\nother: 1\n", "key: |\n  [PK]\nother: 1\n"},
        // Written on one line with escaped line ends, as in a JSON string.
        {"{\"key\": \"" + begin + "\\nMIIEfake\\nZmFr\\n\", \"n\": 1}", "{\"key\": \"[PK]\", \"n\": 1}"},
        // Other text after the marker stays; the key lines after its line go all the same.
        {begin + " (cut)\nMIIEfake\nZmFr\nthe end\n", "[PK] (cut)\n[PK]\nthe end\n"},
        {"-----BEGIN PRIVATE KEY-----", "[PK]"},
        // A complete block, then a cut one; then a BEGIN line that another one follows.
        {pem("EC") + "\n" + begin + "\nMIIEfake\n", "[PK]\n[PK]\n"},
        {begin + "\n" + begin + "\nMIIEfake\n", "[PK]\n[PK]\n"},
        // Two markers on one line: the key lines go with the last one.
        {begin + " or " + begin + "MIIE\nZmFr\nthe end\n", "[PK] or [PK]\nthe end\n"},
        // Not a private key.
        {"-----BEGIN CERTIFICATE-----\nMIIEfake\n", "-----BEGIN CERTIFICATE-----\nMIIEfake\n"},
    });
}

TEST(PrivateKeyLines, KeyLinesRightAfterABeginLineAreItsBody) {
    PrivateKeyLines key_lines;
    struct Line {
        std::string_view text;
        bool within;
        bool in_body;
    };
    const Line lines[] = {
        {"before", false, false},
        {"-----BEGIN RSA PRIVATE KEY-----\r", true, true},
        {"Proc-Type: 4,ENCRYPTED", true, true},
        {"", true, true},
        {"  MIIEfake+/==\r", true, true},
        {"a line of words", true, false},
        {"MIIEfake", true, false},
        {"-----END RSA PRIVATE KEY-----", true, false},
        {"MIIEfake", false, false},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text);
        EXPECT_EQ(key_lines.within(line.text), line.within);
        EXPECT_EQ(key_lines.in_body(), line.in_body);
    }
}

TEST(PrivateKeyLines, ACutInTheBodyOfABlockMovesPastItWhateverTheLimit) {
    const std::string begin = "-----BEGIN PRIVATE KEY-----\n";
    std::string body;
    for (int i = 0; i < 100; ++i) body += "MIIEfakeFAKEfake0123456789\n";
    struct Case {
        std::string text;
        std::string after;  // where the cut should go: before the last occurrence of this
    };
    const Case cases[] = {
        // Without END line, up to the first other line, or to the end of the text.
        {"a\n" + begin + body + "a line of words\nz\n", "a line of words"},
        {"a\n" + begin + body + "\nz z\n", "z z\n"},
        {"a\n" + begin + body, ""},
        // With its END line.
        {"a\n" + begin + body + "-----END PRIVATE KEY-----\nz z\n", "z z\n"},
        // The next BEGIN line ends the body of the block before.
        {"a\n" + begin + body + begin + "words\n", begin + "words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(c.text.size() - 40));
        const std::size_t inside = c.text.find("MIIE", c.text.size() / 2);
        const std::size_t cut = c.text.rfind('\n', inside) + 1;
        const std::size_t expected = c.after.empty() ? c.text.size() : c.text.rfind(c.after);
        EXPECT_EQ(cut_past_private_key(c.text, 0, cut, cut + 10), expected);
        EXPECT_EQ(cut_past_private_key(c.text, private_key_markers(c.text), 0, cut, cut + 10), expected);
    }
}

// Runs the plugin named `plugin`, which claims `text`, with the dispatcher's rules and a dictionary:
// neither what it writes nor the dictionary holds "hunter2value", and what it writes holds
// `marker`.
void expect_plugin_writes_no_secret(const PluginDispatcher& dispatcher, std::string_view plugin_name,
                                    const std::string& text, std::string_view marker) {
    SCOPED_TRACE(text.substr(0, 120));
    DictionaryManager manager;
    TestContext context(&manager);
    const Plugin* plugin = dispatcher.find_plugin(plugin_name);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->can_handle(make_slice(text)).first);
    const std::optional<PluginOutput> output = dispatcher.execute_plugin(*plugin, make_slice(text), context.ctx, 0);
    ASSERT_TRUE(output.has_value());
    const std::string written = joined_text(*output);
    EXPECT_EQ(written.find("hunter2value"), std::string::npos) << written;
    EXPECT_NE(written.find(marker), std::string::npos) << written;
    CompressionOutput record;
    record.dictionary = export_dictionary(manager);
    EXPECT_EQ(write_compression_output(record).find("hunter2value"), std::string::npos);
}

TEST(SecretRouting, PluginsThatDecodeEscapesWriteNoSecret) {
    const std::string long_value = "hunter2value/" + std::string(120, 'v');
    std::string nested = "{\"pass\\u0077ord\": \"hunter2value\"}";
    for (int i = 0; i < 100; ++i) nested = "{\"level\": " + nested + "}";
    std::string go_test;
    for (int i = 0; i < 6; ++i) {
        go_test += "{\"Action\":\"run\",\"Package\":\"example.test/svc\",\"Test\":\"TestCase" + std::to_string(i) + "\"}\n";
    }
    go_test += "{\"Action\":\"fail\",\"Package\":\"example.test/pass\\u0077ord=hunter2value\",\"Test\":\"TestA\"}\n";
    go_test += "{\"Action\":\"fail\",\"Package\":\"example.test/svc\",\"Test\":\"TestApi_to\\u006ben=hunter2value\"}\n";
    const std::string yaml_lines = "name: service\nreplicas: 3\nimage: registry.example.test/service:1.2\nports:\n  - 8080\n";
    const std::string toml_comments = "# settings of the service, written by the deployment tool\n"
                                      "# every value below is read at start-up\n";
    struct Case {
        std::string_view plugin;
        std::string text;
        std::string_view marker;
    };
    const std::vector<Case> cases = {
        {"json", "{\"pass\\u0077ord\": \"hunter2value\"}", "\"password\":\"[SEC]\""},
        {"json", "{\"password\": \"\\u0068unter2value\", \"user\": \"admin\"}", "\"password\":\"[SEC]\""},
        {"json", "{\"db_pass\\u0077ord_for_admin\": \"hunter2value\", \"n\": 1}", "\"db_password_for_admin\":\"[SEC]\""},
        {"json", "{\"pass\\u0077ord\": \"" + long_value + "\"}", "\"password\":\"[SEC]\""},
        {"json", nested, "\"password\":\"[SEC]\""},
        // A value on the line after its name lies next to it once the document is laid out anew.
        {"json", "{\n  \"user\": \"bob\",\n  \"password\":\n    \"hunter2value\",\n  \"host\": \"db\"\n}\n",
         "\"password\":\"[SEC]\""},
        {"yaml", yaml_lines + "\"pass\\x77ord\": hunter2value\n", "password: [SEC]"},
        {"yaml", yaml_lines + "db_password_for_admin: !!str hunter2value\n", "db_password_for_admin: [SEC]"},
        {"toml_ini", toml_comments + "name = \"service\"\nport = 8080\nreplicas = 3\n\"pass\\u0077ord\" = \"hunter2value\"\n",
         "password = '[SEC]'"},
        {"ndjson", go_test, "TestApi_token=[SEC]"},
        {"xml_html", "<root>\n  <dsn>mysql://admin<x>\n  <pw>hunter2value@db.example.test</pw></x></dsn>\n</root>\n",
         "mysql://[DBCRED]@db.example.test"},
        {"artifact_summary",
         "<testsuites>\n<testsuite name=\"api\" tests=\"1\" failures=\"1\">\n<testcase name=\"login\" classname=\"auth\">\n"
         "<failure message=\"pass&#119;ord=hunter2value\">pass&#x77;ord=hunter2value</failure>\n</testcase>\n"
         "</testsuite>\n</testsuites>\n",
         "msg=password=[SEC]"},
    };
    const PluginDispatcher dispatcher(default_plugins(), true);
    for (const Case& c : cases) expect_plugin_writes_no_secret(dispatcher, c.plugin, c.text, c.marker);
    // Without a secret the output is the plugin's own, dictionary references included.
    DictionaryManager manager;
    TestContext context(&manager);
    const std::optional<PluginOutput> output = dispatcher.execute_plugin(
        *dispatcher.find_plugin("json"), make_slice("{\"user_na\\u006de_of_admin\": \"admin\"}"), context.ctx, 0);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(joined_text(*output), "$JSON|{\"$M1\":\"admin\"}\n");
}

TEST(SecretRouting, PluginsThatLayOutADocumentAnewWriteNoSecret) {
    // Pretty documents whose value stands on the line after its name (or a line apart in a
    // multi-line string): once a plugin writes them in its own layout, the value may stand right
    // after its name, and what the plugin writes is redacted. The rules do not read the value of
    // the TOML string in the input itself.
    std::string go_test;
    for (int i = 0; i < 6; ++i) {
        go_test += "{\"Action\":\"run\",\"Package\":\"example.test/svc\",\"Test\":\"TestCase" + std::to_string(i) + "\"}\n";
    }
    go_test += "{\"Action\":\"fail\",\"Package\":\"example.test/svc\",\"Test\":\"TestLogin/password:\\n  hunter2value\"}\n";
    const std::string junit_head = "<?xml version=\"1.0\"?>\n<testsuites>\n  <testsuite name=\"api\" tests=\"2\" failures=\"1\">\n"
                                   "    <testcase name=\"login\" classname=\"auth\">\n";
    const std::string junit_tail = "    </testcase>\n    <testcase name=\"logout\" classname=\"auth\"/>\n  </testsuite>\n"
                                   "</testsuites>\n";
    struct Case {
        std::string_view plugin;
        std::string text;
        std::string_view marker;
    };
    const std::vector<Case> cases = {
        {"xml_html", "<config>\n  <password>\n    hunter2value\n  </password>\n  <host>db</host>\n</config>\n",
         "<password>\n    [SEC]\n  </password><host>"},
        {"artifact_summary", junit_head + "      <failure message=\"rejected password:\n        hunter2value\n      \">"
                                          "AssertionError</failure>\n" + junit_tail,
         "rejected password: [SEC]"},
        {"artifact_summary",
         "{\n  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": {\"driver\": {\"name\": \"scan\"}},\n"
         "      \"results\": [\n        {\n          \"ruleId\": \"S1\",\n          \"level\": \"error\",\n"
         "          \"message\": {\"text\": \"Hard-coded api_key:\\n    hunter2value\"}\n        }\n      ]\n    }\n  ]\n}\n",
         "api_key: [SEC]"},
        {"ndjson", go_test, "TestLogin/password:\n  [SEC]"},
        {"yaml", "name: service\nreplicas: 3\nimage: registry.example.test/service:1.2\ndb:\n  host: db\n  password:\n"
                 "    hunter2value\n  user: app\n",
         "password: [SEC]"},
        {"toml_ini", "title = \"service\"\n[db]\nhost = \"db\"\npassword = \"\"\"\nhunter2value\"\"\"\nuser = \"app\"\n",
         "password = '[SEC]'"},
    };
    const PluginDispatcher dispatcher(default_plugins(), true);
    const RedactionRules rules;
    for (const Case& c : cases) {
        if (c.plugin == "toml_ini") EXPECT_FALSE(rules.changes(c.text)) << c.text;
        expect_plugin_writes_no_secret(dispatcher, c.plugin, c.text, c.marker);
    }
}

// `count` distinct lines of Base64 characters, each ending in a line feed.
std::string key_body(std::size_t count) {
    std::string body;
    for (std::size_t i = 0; i < count; ++i) body += fmt::format("MIIEFAKEkeyBODY{:08}abcdefghijklmnopqrstuvwxyz0123456789+/=\n", i);
    return body;
}

// `count` distinct plain log lines.
std::string log_lines(std::size_t count, std::string_view tag) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) lines += fmt::format("INFO {} request {} served in {} ms\n", tag, i, i % 97);
    return lines;
}

TEST(SecretRouting, KeysWithoutEndLinesAreRedactedAcrossSlicesAndChunks) {
    const std::string begin = "-----BEGIN RSA PRIVATE KEY-----\n";
    const std::string end = "-----END RSA PRIVATE KEY-----\n";
    const std::string cut_key = begin + key_body(30);
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"over the paragraph size limit", log_lines(1995, "a") + cut_key + "all done here\n" + log_lines(50, "b")},
        {"headers and a blank line inside",
         log_lines(100, "a") + begin + "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,0011\n\n" + key_body(20) + end +
             log_lines(100, "b")},
        {"a body longer than any paragraph", log_lines(2000, "a") + begin + key_body(9000) + "all done here\n" +
                                                 log_lines(3000, "b")},
        {"a whole block longer than any paragraph", log_lines(2000, "a") + begin + key_body(9000) + end +
                                                        log_lines(3000, "b")},
        {"repeated", log_lines(500, "a") + cut_key + "\n" + log_lines(500, "b") + cut_key + "\n" + cut_key +
                         log_lines(500, "c")},
        {"CR LF", log_lines(1990, "a") + cut_key + "all done here\n" + log_lines(50, "b")},
    };
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "CR LF") c.text = with_crlf(c.text);
        for (const PipelineConfig& config : {PipelineConfig{}, parallel}) {
            SCOPED_TRACE(config.parallel_threshold);
            const std::string json = output_json(c.text, config);
            EXPECT_EQ(json.find("FAKEkeyBODY"), std::string::npos);
            EXPECT_NE(json.find("[PK]"), std::string::npos);
            EXPECT_EQ(json.find("all done here") != std::string::npos, c.text.find("all done here") != std::string::npos)
                << "lines after the key stay";
        }
    }
}

TEST(SecretRouting, HostileKeyInputsRunInLinearTimeAndLeakNothing) {
    const PrivacyPlugin plugin = PrivacyPlugin::with_builtin_rules();
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    const auto recorded = [&](const std::string& text) {
        for (const PipelineConfig& config : {PipelineConfig{}, parallel}) EXPECT_FALSE(output_json(text, config).empty());
    };
    // Ten thousand BEGIN lines without END.
    const auto begins = [](std::size_t lines) { return testing_support::repeated("-----BEGIN RSA PRIVATE KEY-----\n", lines); };
    EXPECT_TRUE(testing_support::grows_linearly(10000 / 4, begins, [&](const std::string& text) {
        EXPECT_EQ(redact_text(plugin.rules(), text), testing_support::repeated("[PK]\n", std::ranges::count(text, '\n')));
        recorded(text);
    }));
    // A BEGIN line followed by 10 MB of Base64.
    const auto huge = [](std::size_t lines) { return "-----BEGIN PRIVATE KEY-----\n" + key_body(lines) + "all done here\n"; };
    ASSERT_GT(huge(170000).size(), 10u << 20);
    EXPECT_TRUE(testing_support::grows_linearly(170000 / 4, huge, [&](const std::string& text) {
        EXPECT_EQ(redact_text(plugin.rules(), text), "[PK]\nall done here\n");
        const std::string json = output_json(text, parallel);
        EXPECT_EQ(json.find("FAKEkeyBODY"), std::string::npos);
        EXPECT_NE(json.find("all done here"), std::string::npos);
    }));
    // Names of folding letters only.
    const auto folding = [](std::size_t lines) {
        return testing_support::repeated("\u017F\u212A\u017F: value \u212A\u017F\u212A=value\n", lines);
    };
    EXPECT_TRUE(testing_support::grows_linearly(20000 / 4, folding, [&](const std::string& text) {
        EXPECT_EQ(redact_text(plugin.rules(), text), text);
        recorded(text);
    }));
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

TEST(RedactionRules, CredentialsInTheFormsTheRulesAreExtendedTo) {
    expect_redacted({
        // The password of any URL's user part, up to the last "@" before the host.
        {"https://user:FAKEpass@host.example/x", "https://[DBCRED]@host.example/x"},
        {"git clone https://oauth2:glpat-FAKEtoken0123@gitlab.com/g/p.git", "git clone https://[DBCRED]@gitlab.com/g/p.git"},
        {"REDIS=rediss://:FAKEpw0123@cache:6380/0", "REDIS=rediss://[DBCRED]@cache:6380/0"},
        {"amqp://guest:FAKEpw@rabbit:5672/", "amqp://[DBCRED]@rabbit:5672/"},
        {"postgresql+psycopg2://app:FAKEpw@db/app", "postgresql+psycopg2://[DBCRED]@db/app"},
        {"postgres://app:p@ss/w0rd@db.example.test:5432/app", "postgres://[DBCRED]@db.example.test:5432/app"},
        {"\"https://u:FAKE@pw@host\" and https://v:FAKE2@other", "\"https://[DBCRED]@host\" and https://[DBCRED]@other"},
        // The host and everything after it stay: an "@" right after a "/", or after a host name and
        // its "/", "?" or "#", stands in the path or the query.
        {"npm install https://deploy:pw1234567@registry.example.com/@scope/pkg",
         "npm install https://[DBCRED]@registry.example.com/@scope/pkg"},
        {"https://u:FAKEpw@cache/@scope/pkg@1.0", "https://[DBCRED]@cache/@scope/pkg@1.0"},
        {"pip install git+https://u:FAKEtok@github.com/org/repo.git@v1.2",
         "pip install git+https://[DBCRED]@github.com/org/repo.git@v1.2"},
        {"https://u:FAKEpw@api.example.com?mail=a@b.com#x@y", "https://[DBCRED]@api.example.com?mail=a@b.com#x@y"},
        {"http://u:FAKEpw@localhost:8080/x@y", "http://[DBCRED]@localhost:8080/x@y"},
        {"https://u:FAKEpw@[::1]/a@b", "https://[DBCRED]@[::1]/a@b"},
        // A password holding "@" and "/" up to the "@" before the host.
        {"https://u:p@ss/w@rd@host/x", "https://[DBCRED]@host/x"},
        {"https://u:p/@ss@host/x", "https://[DBCRED]@host/x"},
        {"https://u:FAKE@a@b@c.example/x", "https://[DBCRED]@c.example/x"},
        // A user without a password, a port before a path, "@" in a query or a path: no credential.
        {"ssh://git@github.com/org/repo.git", "ssh://git@github.com/org/repo.git"},
        {"https://host:8080/@scope/pkg@1.0", "https://host:8080/@scope/pkg@1.0"},
        {"https://example.com/a?mail=x@y.z", "https://example.com/a?mail=x@y.z"},
        {"see https://user@host/ and mailto:a@b", "see https://user@host/ and mailto:a@b"},
        // .netrc entries, on one line or several.
        {"machine api.example.test login deploy password FAKEnetrc0123",
         "machine api.example.test login deploy password [SEC]"},
        {"machine h\n  login u\n  password FAKEnetrc0123\n", "machine h\n  login u\n  password [SEC]\n"},
        {"machine h\r\nlogin u\r\npassword FAKEnetrc0123 \r\n", "machine h\r\nlogin u\r\npassword [SEC] \r\n"},
        {"the machine password is unknown", "the machine password is unknown"},
        {"login failed\nthe password is wrong", "login failed\nthe password is wrong"},
        // Elements and form fields named after a secret.
        {"<password>FAKExml0123</password>", "<password>[SEC]</password>"},
        {"<db:api_token kind=\"x\">FAKE xml 0123</db:api_token>", "<db:api_token kind=\"x\">[SEC]</db:api_token>"},
        {"<password/> <token></token>", "<password/> <token></token>"},
        {"<PasswordPolicy>\n  <MinLength>8</MinLength>\n</PasswordPolicy>",
         "<PasswordPolicy>\n  <MinLength>8</MinLength>\n</PasswordPolicy>"},
        {"<input type=\"password\" name=\"password\" value=\"FAKEhtml0123\">",
         "<input type=\"password\" name=\"password\" value=\"[SEC]\">"},
        {"<input name=\"password\" value=\"\">", "<input name=\"password\" value=\"\">"},
        // Environment entries whose name names a secret, in either order of name and value.
        {"env:\n- name: DB_PASSWORD\n  value: FAKEenv0123\n- name: LOG_LEVEL\n  value: debug\n",
         "env:\n- name: DB_PASSWORD\n  value: [SEC]\n- name: LOG_LEVEL\n  value: debug\n"},
        {"- name: API_TOKEN\n  value: correct horse battery\n", "- name: API_TOKEN\n  value: [SEC]\n"},
        {"- name: DB_PASSWORD\n  valueFrom:\n    secretKeyRef: {name: db, key: pw}\n",
         "- name: DB_PASSWORD\n  valueFrom:\n    secretKeyRef: {name: db, key: pw}\n"},
        {"{\"name\":\"API_TOKEN\",\"value\":\"FAKEecs0123\"}", "{\"name\":\"API_TOKEN\",\"value\":\"[SEC]\"}"},
        {"{\"value\": \"FAKEecs0123\", \"name\": \"API_TOKEN\"}", "{\"value\": \"[SEC]\", \"name\": \"API_TOKEN\"}"},
        {"{\"name\": \"token_count\", \"size\": 3}", "{\"name\": \"token_count\", \"size\": 3}"},
        // Other members between them, in either order; objects nest, and a value beside the name
        // of another object stays.
        {"{\"env\":[{\"value\":\"FAKEenv0123\",\"a\":1,\"name\":\"API_TOKEN\"}]}",
         "{\"env\":[{\"value\":\"[SEC]\",\"a\":1,\"name\":\"API_TOKEN\"}]}"},
        {"{\"name\": \"API_TOKEN\",\r\n \"a\": {\"value\": \"kept\"},\r\n \"value\": \"12345678\"}",
         "{\"name\": \"API_TOKEN\",\r\n \"a\": {\"value\": \"kept\"},\r\n \"value\": \"[SEC]\"}"},
        // A JSON literal is no secret: the record keeps it and still parses.
        {"{\"name\": \"API_TOKEN\",\r\n \"a\": {\"value\": \"kept\"},\r\n \"value\": 12345678}",
         "{\"name\": \"API_TOKEN\",\r\n \"a\": {\"value\": \"kept\"},\r\n \"value\": 12345678}"},
        {"{'value': 'FAKEenv0123', 'x': [1, 2], 'name': 'DB_PASSWORD'}", "{'value': '[SEC]', 'x': [1, 2], 'name': 'DB_PASSWORD'}"},
        {"{value = \"FAKE env\", x = 1, name = \"API_TOKEN\"}", "{value = \"[SEC]\", x = 1, name = \"API_TOKEN\"}"},
        {"[{\"value\":\"kept\",\"name\":\"HOST\"},{\"name\":\"API_TOKEN\"}]",
         "[{\"value\":\"kept\",\"name\":\"HOST\"},{\"name\":\"API_TOKEN\"}]"},
        {"{\"value\":\"kept\",\"a\":1,\"name\":\"API_TOKEN count\"}",
         "{\"value\":\"kept\",\"a\":1,\"name\":\"API_TOKEN count\"}"},
        {"- value: FAKEenv0123\n  image: app:1\n  name: DB_PASSWORD\n- value: kept\n  name: HOST\n",
         "- value: [SEC]\n  image: app:1\n  name: DB_PASSWORD\n- value: kept\n  name: HOST\n"},
        {"env:\n  - name: API_TOKEN\n    ports:\n    - value: kept\n    value: \"FAKE env\"\n",
         "env:\n  - name: API_TOKEN\n    ports:\n    - value: kept\n    value: \"[SEC]\"\n"},
        {"- value: kept\n  a: 1\nname: API_TOKEN\n", "- value: kept\n  a: 1\nname: API_TOKEN\n"},
        // The bearer header in TOML form, and quoted values with blanks, whole.
        {"Authorization = \"Bearer FAKEtoml0123\"", "Authorization = \"Bearer [BEARER]\""},
        {"password = \"correct horse battery\"", "password = \"[SEC]\""},
        {"token: 'a b c' next", "token: '[SEC]' next"},
        {"openai_api_key = \"sk FAKE llm\"", "openai_api_key = \"[LLMKEY]\""},
        {"password = \"\"", "password = \"\""},
    });
}

TEST(RedactionRules, OrdinaryTextThatHoldsTheWordsOfSecretsStaysAsWritten) {
    expect_redacted({
        // Generic types and placeholders are no elements: only a start tag, its text and its own end
        // tag are, and nothing after an unclosed tag goes.
        {"Foo.java:12: error: incompatible types: java.util.Optional<AccessToken> cannot be converted\n"
         "[INFO] BUILD FAILURE\n",
         "Foo.java:12: error: incompatible types: java.util.Optional<AccessToken> cannot be converted\n"
         "[INFO] BUILD FAILURE\n"},
        {"error[E0308]: mismatched types: expected `Vec<Token>`, found `()`\nerror: could not compile `app`\n",
         "error[E0308]: mismatched types: expected `Vec<Token>`, found `()`\nerror: could not compile `app`\n"},
        {"note: candidate: void f(std::vector<Token>&)\n  <source>:3:6\n",
         "note: candidate: void f(std::vector<Token>&)\n  <source>:3:6\n"},
        {"usage: login <username> <password>\nERROR worker 77 crashed: out of memory\n",
         "usage: login <username> <password>\nERROR worker 77 crashed: out of memory\n"},
        {"Authorization: Bearer <token>\nHost: api.example.test\nAccept: */*\n",
         "Authorization: Bearer <token>\nHost: api.example.test\nAccept: */*\n"},
        {"gh secret set <secret-name> [flags]\n\nFLAGS\n  -b, --body string\n",
         "gh secret set <secret-name> [flags]\n\nFLAGS\n  -b, --body string\n"},
        {"<token>a</b> and <password>x</password>", "<token>a</b> and <password>[SEC]</password>"},
        {"<Password>\n  FAKExml0123\n</password>\n", "<Password>\n  [SEC]\n</password>\n"},
        // A quote that closes the string holding the name opens no value.
        {"{\"msg\": \"Enter password:\", \"level\": \"info\"}", "{\"msg\": \"Enter password:\", \"level\": \"info\"}"},
        {"echo \"Enter password:\" && read -s pw && echo \"ok done\"",
         "echo \"Enter password:\" && read -s pw && echo \"ok done\""},
        {"<input placeholder=\"Password:\" type=\"password\" name=\"pw\">",
         "<input placeholder=\"Password:\" type=\"password\" name=\"pw\">"},
        {"print(\"token:\", \"value with blanks\")", "print(\"token:\", \"value with blanks\")"},
        {R"({"msg":"echo \"Enter password:\" && echo \"ok done\""})",
         R"({"msg":"echo \"Enter password:\" && echo \"ok done\""})"},
        // Quotes of their own around a value still take it whole, also escaped ones, and an apostrophe
        // before the name opens no string.
        {R"({"msg":"export PASSWORD=\"a b c\""})", R"({"msg":"export PASSWORD=\"[SEC]\""})"},
        {R"({"msg":"{\"password\":\"correct horse\"}"})", R"({"msg":"{\"password\":\"[SEC]\"}"})"},
        {"the user's password: 'a b c'", "the user's password: '[SEC]'"},
        // A value ends where its reading ends: an escaped quote, an escaped line end or an escape
        // after it stays.
        {R"({"msg":"export API_TOKEN=V\"; run"})", R"({"msg":"export API_TOKEN=[SEC]\"; run"})"},
        {R"({"log":"password: hunter2\n","stream":"stdout"})", R"({"log":"password: [SEC]\n","stream":"stdout"})"},
        {R"({"msg":"\u001b[1mpassword: hunter2\u001b[0m"})", R"({"msg":"\u001b[1mpassword: [SEC]\u001b[0m"})"},
        {"password: hunter2\x1b[0m done", "password: [SEC]\x1b[0m done"},
        {R"(password=C:\new\tmp)", R"(password=[SEC])"},
        // Prose is no .netrc entry; a login and a password line, each with its word alone, are one
        // (a "default" entry has no machine line).
        {"machine learning models\nlogin page\npassword reset link sent\n",
         "machine learning models\nlogin page\npassword reset link sent\n"},
        {"  login deploy\n  password FAKEnetrc0123\n", "  login deploy\n  password [SEC]\n"},
        {"default\n  login deploy\n  password FAKEnetrc0123\n", "default\n  login deploy\n  password [SEC]\n"},
        // A name waiting for its value takes the next line only when that is a value alone.
        {"        valueFrom:\n          secretKeyRef:\n            name: cart-api-db\n            key: password\n",
         "        valueFrom:\n          secretKeyRef:\n            name: cart-api-db\n            key: password\n"},
        {"2015-10-18 18:01:50,353 INFO [main] org.apache.hadoop.mapreduce.v2.app.MRAppMaster: Executing with tokens:\n"
         "2015-10-18 18:01:50,353 INFO [main] org.apache.hadoop.mapreduce.v2.app.MRAppMaster: Kind: YARN_AM_RM_TOKEN, "
         "Service: , Ident: (appAttemptId { attemptId: 1 } keyId: -127633188)\n",
         "2015-10-18 18:01:50,353 INFO [main] org.apache.hadoop.mapreduce.v2.app.MRAppMaster: Executing with tokens:\n"
         "2015-10-18 18:01:50,353 INFO [main] org.apache.hadoop.mapreduce.v2.app.MRAppMaster: Kind: YARN_AM_RM_TOKEN, "
         "Service: , Ident: (appAttemptId { attemptId: 1 } keyId: -127633188)\n"},
        {"Enter password:\nLogin Succeeded\n", "Enter password:\nLogin Succeeded\n"},
        {"password:\nname:\n", "password:\nname:\n"},
        {"Your API token:\nFAKEtoken0123\n", "Your API token:\n[SEC]\n"},
        {"Your API token:\r\n\r\n  FAKEtoken0123  \r\n", "Your API token:\r\n\r\n  [SEC]  \r\n"},
        {"secret:\n  api_key=FAKEkey0123 x\n", "secret:\n  api_key=[SEC] x\n"},
        {"run --token\n  FAKEflag0123\nrun --token\nstep two done\n", "run --token\n  [SEC]\nrun --token\nstep two done\n"},
    });
}

TEST(RedactionRules, NetrcEntriesAreFoundFromTheWordsBeforeTheirPassword) {
    // The words of an entry between all the white space the pattern knows, the keywords in any
    // case, glued to other words and standing as values, so that the word two before "password"
    // is every kind of word.
    const std::vector<std::string> pieces = {
        "machine", "MACHINE", "x.machine", "machinery", "login", "Login", "xlogin", "account", "port", "password",
        "PassWord", "passwords", "h", "u", "pw1", " ", " ", "\t", "\n", "\r\n", "\f", "\v", "\xC2\xA0", "\xE3\x80\x80", "=",
    };
    std::mt19937 random(53);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_pieces(pieces, 12, random);
        ASSERT_EQ(redact(text), redact_without_prefilter(text)) << text;
    }
}

TEST(RedactionRules, EscapesAndUrlCredentialsAreFoundWhereverTheyStand) {
    // Far from any fixed part of a rule, in a text longer than the scan's blocks; "@" before the
    // first "://" and the credential in a later URL.
    std::string filler;
    for (int i = 0; i < 300; ++i) filler += fmt::format("build step {} done\n", i);
    expect_redacted({
        {filler + R"({"pass\u0077ord": "FAKEesc0123"})", filler + R"({"pass\u0077ord": "[SEC]"})"},
        {filler + R"({"u":"https:\/\/u:FAKEpw0123@host.test"})", filler + R"({"u":"https:\/\/[DBCRED]@host.test"})"},
        {"mail a@b.test, see http://docs.test/x then " + filler + "https://u:FAKEpw0123@host.test",
         "mail a@b.test, see http://docs.test/x then " + filler + "https://[DBCRED]@host.test"},
        {filler + "C:\\Users\\dev\\api_key.txt \\u00zz https://host.test/a@b", filler + "C:\\Users\\dev\\api_key.txt \\u00zz https://host.test/a@b"},
    });
}

TEST(RedactionRules, APrivateKeyCutBehindALinePrefixGoesWithItsKeyLines) {
    const std::string begin = "-----BEGIN RSA PRIVATE KEY-----";
    expect_redacted({
        // docker compose: the same prefix on every line.
        {"web-1  | " + begin + "\nweb-1  | MIIEFAKEone0123456789abcdef\nweb-1  | FAKEtwo0123456789ABCDEF==\nweb-1  | ready\n",
         "web-1  | [PK]\nweb-1  | ready\n"},
        // syslog: the time stamps differ in their digits.
        {"Jan 12 10:00:01 host app[7]: " + begin + "\nJan 12 10:00:01 host app[7]: MIIEFAKEone0123456789\n"
         "Jan 12 10:00:02 host app[7]: FAKEtwo0123456789==\nJan 12 10:00:03 host app[7]: started\n",
         "Jan 12 10:00:01 host app[7]: [PK]\nJan 12 10:00:03 host app[7]: started\n"},
        // kubectl --timestamps: fractions of a second of different lengths; CR LF.
        {"2024-01-12T10:00:01.5Z " + begin + "\r\n2024-01-12T10:00:01.123456789Z MIIEFAKEone0123456789\r\n"
         "2024-01-12T10:00:02Z after\r\n",
         "2024-01-12T10:00:01.5Z [PK]\r\n2024-01-12T10:00:02Z after\r\n"},
        // docker JSON: each key line in its own record, which keeps its tail.
        {"{\"log\":\"" + begin + "\\n\",\"stream\":\"stdout\",\"time\":\"2024-01-12T10:00:01.1Z\"}\n"
         "{\"log\":\"MIIEFAKEone0123456789\\n\",\"stream\":\"stdout\",\"time\":\"2024-01-12T10:00:01.22Z\"}\n"
         "{\"log\":\"FAKEtwo0123456789==\\n\",\"stream\":\"stdout\",\"time\":\"2024-01-12T10:00:01.333Z\"}\n"
         "{\"log\":\"listening\\n\",\"stream\":\"stdout\",\"time\":\"2024-01-12T10:00:02Z\"}\n",
         "{\"log\":\"[PK]\",\"stream\":\"stdout\",\"time\":\"2024-01-12T10:00:01.1Z\"}\n{\"log\":\"[PK]\",\"stream\":\"stdout\","
         "\"time\":\"2024-01-12T10:00:01.333Z\"}\n{\"log\":\"listening\\n\",\"stream\":\"stdout\",\"time\":\"2024-01-12T10:00:02Z\"}\n"},
        // Another prefix, or another tail, ends the key lines.
        {"web-1  | " + begin + "\ndb-1   | MIIEFAKEone0123456789\n", "web-1  | [PK]\ndb-1   | MIIEFAKEone0123456789\n"},
        // Key lines of any length, with or without digits, go up to a log message with blanks; after
        // the padded last line a word stays.
        {"web-1  | " + begin + "\nweb-1  | abcdefgh\nweb-1  | FAKEnarrow\nweb-1  | x\nweb-1  | listening on :80\n",
         "web-1  | [PK]\nweb-1  | listening on :80\n"},
        {"Jan 12 10:00:01 host app[7]: " + begin + "\nJan 12 10:00:02 host app[7]: " + std::string(70, 'Q') +
             "\nJan 12 10:00:02 host app[7]: Qq==\nJan 12 10:00:03 host app[7]: ready\n",
         "Jan 12 10:00:01 host app[7]: [PK]\nJan 12 10:00:03 host app[7]: ready\n"},
    });
}

TEST(PrivateKeyLines, AColouredKeyBlockIsReadAsATerminalShowsIt) {
    // An encrypted key whose header lines carry colours: the blank line after them stays in the
    // block's body, so that a paragraph does not end there.
    PrivateKeyLines key_lines;
    const std::string_view lines[] = {
        "\x1b[2m-----BEGIN RSA PRIVATE KEY-----\x1b[0m", "\x1b[2mProc-Type: 4,ENCRYPTED\x1b[0m",
        "\x1b[1;33mDEK-Info: AES-128-CBC,0123456789ABCDEF\x1b[0m", "", "\x1b[2mMIIEFAKEencrypted0123==\x1b[0m",
    };
    for (const std::string_view line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(key_lines.within(line));
        EXPECT_TRUE(key_lines.in_body());
    }
    EXPECT_TRUE(key_lines.within("\x1b[2m-----END RSA PRIVATE KEY-----\x1b[0m"));
    EXPECT_FALSE(key_lines.open());
}

TEST(PrivateKeyLines, KeyLinesBehindTheBeginLinesPrefixAreItsBody) {
    PrivateKeyLines key_lines;
    struct Line {
        std::string_view text;
        bool in_body;
    };
    const Line lines[] = {
        {"Jan 12 10:00:01 host app[7]: -----BEGIN RSA PRIVATE KEY-----", true},
        {"Jan 12 10:00:01 host app[7]: MIIEFAKEone0123456789", true},
        {"Jan 12 10:00:02 host app[17]: FAKEtwo0123456789==\r", true},
        {"Jan 12 10:00:03 host app[7]: started", false},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text);
        EXPECT_TRUE(key_lines.within(line.text));
        EXPECT_EQ(key_lines.in_body(), line.in_body);
    }
    // A cut among those lines moves past them, whatever the limit.
    std::string text = "a\nweb-1  | -----BEGIN PRIVATE KEY-----\n";
    for (int i = 0; i < 50; ++i) text += fmt::format("web-1  | MIIEFAKEkeyLINE{:04}abcdefghij\n", i);
    text += "web-1  | ready to serve\n";
    const std::size_t cut = text.find("web-1  | MIIEFAKEkeyLINE0020");
    EXPECT_EQ(cut_past_private_key(text, 0, cut, cut + 10), text.find("web-1  | ready"));
}

// `count` lines of key material behind `prefix`.
std::string prefixed_key_lines(std::string_view prefix, std::size_t count) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) lines += fmt::format("{}MIIEFAKEkeyBODY{:08}abcdefghijklmnop\n", prefix, i);
    return lines;
}

TEST(SecretRouting, PrefixedKeysWithoutEndLinesAreRedactedAcrossSlicesAndChunks) {
    const std::string prefix = "web-1  | ";
    const std::string cut_key = prefix + "-----BEGIN RSA PRIVATE KEY-----\n" + prefixed_key_lines(prefix, 40);
    const std::string log = log_lines(1990, "a") + cut_key + prefix + "all done here\n" + log_lines(3000, "b");
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    for (const std::string& text : {log, with_crlf(log), log + cut_key + log_lines(10, "c") + cut_key}) {
        for (const PipelineConfig& config : {PipelineConfig{}, parallel}) {
            SCOPED_TRACE(config.parallel_threshold);
            const std::string json = output_json(text, config);
            EXPECT_EQ(json.find("FAKEkeyBODY"), std::string::npos);
            EXPECT_NE(json.find("all done here"), std::string::npos);
        }
    }
}

TEST(SecretRouting, HostilePrefixedKeysAndUrlsRunInLinearTimeAndLeakNothing) {
    const PrivacyPlugin plugin = PrivacyPlugin::with_builtin_rules();
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        // Ten thousand prefixed BEGIN lines, each with a key line.
        std::string begins;
        for (std::size_t i = 0; i < scale(10000); ++i) {
            begins += fmt::format("Jan 12 10:00:{:02} host app[7]: -----BEGIN RSA PRIVATE KEY-----\n", i % 60);
            begins += fmt::format("Jan 12 10:00:{:02} host app[7]: MIIEFAKEkeyBODY{:08}\n", i % 60, i);
        }
        // A URL of 10^5 "@" around a password, and one of 10^5 "://".
        const std::string at_signs = "https://user:FAKE" + std::string(scale(100000), '@') + "pw@host/x\n";
        std::string schemes;
        for (std::size_t i = 0; i < scale(100000); ++i) schemes += "a://b:";
        schemes += "FAKEpw@host";
        // A JSON line of 10^5 environment entries, each with its value before its name.
        std::string entries = "{\"env\":[";
        for (std::size_t i = 0; i < scale(100000); ++i) {
            entries += fmt::format("{{\"value\":\"FAKEv{:06}\",\"name\":\"API_TOKEN\"}},", i);
        }
        entries += "{}]}\n";
        return {{"prefixed keys", begins}, {"at signs", at_signs}, {"schemes", schemes}, {"entries", entries}};
    };
    EXPECT_EQ(redact_text(plugin.rules(), texts({})[1].second), "https://[DBCRED]@host/x\n");
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        const std::string redacted = redact_text(plugin.rules(), text);
        for (const char* secret : {"FAKEkeyBODY", "FAKEpw", "FAKEv"}) EXPECT_EQ(redacted.find(secret), std::string::npos);
        for (const PipelineConfig& config : {PipelineConfig{}, parallel}) {
            EXPECT_EQ(output_json(text, config).find("FAKE"), std::string::npos);
        }
    });
}

}  // namespace
}  // namespace brevora
