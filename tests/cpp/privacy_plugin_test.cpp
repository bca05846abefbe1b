#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "plugin_test_support.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"
#include "plugins/privacy_plugin/private_key_lines.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::CurrentDirGuard;
using testing_support::joined_text;
using testing_support::make_slice;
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

std::string redact(std::string_view text) { return redact_text(PrivacyPlugin::with_builtin_rules(), text); }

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
        // A BEGIN line without its END line is no block.
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIEfake\n", "-----BEGIN RSA PRIVATE KEY-----\nMIIEfake\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(redact(c.input), c.expected);
    }
}

// The ten built-in patterns applied one after another, every one of them on every text.
std::string redact_without_prefilter(std::string text) {
    static const std::vector<std::pair<Regex, std::string>> rules = [] {
        std::vector<std::pair<Regex, std::string>> list;
        const std::pair<const char*, const char*> table[] = {
            {R"re((?s)-----BEGIN (?:[A-Z0-9 ]+ )?PRIVATE KEY-----.*?-----END (?:[A-Z0-9 ]+ )?PRIVATE KEY-----)re", "[PK]"},
            {R"re((?im)\b((?:aws_)?secret(?:_access)?_key\s*[=:]\s*)([A-Za-z0-9/+=]{24,}))re", "${1}[AWSKEY]"},
            {R"re(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)re", "[AWSID]"},
            {R"re(\bgh[pousr]_[A-Za-z0-9_]{20,}\b)re", "[GHTOK]"},
            {R"re((?i)(authorization\s*:\s*bearer\s+)([A-Za-z0-9._~+/=-]{8,}))re", "${1}[BEARER]"},
            {R"re(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\b)re", "[JWT]"},
            {R"re((?i)\b((?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|redis|mssql)://)[^@\s/]+@)re", "${1}[DBCRED]@"},
            {R"re((?im)((?:["']?)(?:openai|deepseek|anthropic|gemini|google|azure[_-]?openai|groq|mistral|cohere|huggingface|openrouter|xai|replicate)[_-]?(?:api[_-]?key|token)(?:["']?)\s*[:=]\s*["']?)([A-Za-z0-9_-][^\s,"'}\]]*))re",
             "${1}[LLMKEY]"},
            {R"re((?im)((?:["']?)(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*(?:["']?)\s*[:=]\s*["']?)([A-Za-z0-9_-][^\s,"'}\]]*))re",
             "${1}[SEC]"},
            {R"re((?i)(--(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)(?:=|\s+))([A-Za-z0-9_-][^\s]+))re",
             "${1}[SEC]"},
        };
        for (const auto& [pattern, replacement] : table) list.emplace_back(Regex(pattern), replacement);
        return list;
    }();
    for (const auto& [rule, replacement] : rules) text = std::move(rule.replace_all(text, replacement)).into_string();
    return text;
}

TEST(RedactionRules, SkippingRulesWithoutTheirFixedPartsChangesNoAnswer) {
    const std::vector<std::string> pieces = {
        "Private Key",  "PRIVATE KEY-----", "-----BEGIN RSA ", "-----END ", "secret_key=", "AKIA", "asia",
        "ghp_",         "Bearer ",          "Authorization: ", "eyJ",        "://",         "postgres", "key",
        "tOkEn",        "password",         "--",              "=",          ": ",          " ",        "\n",
        "abcdefghijklmnopqrstuvwxyz012345", "ABCDEFGHIJKLMNOP", "[AWSKEY]", "[LLMKEY]", "openai_token", "@host",
        "\"",           "keyJ",             "x.y.z",           "api_key",    "\xC3\xA9",  "'",  "\t",
        "\xC2\xA0",     "_x.",              "--client-secret",  "mongodb+srv://", "openai",  "GOOGLE_API_KEY",
    };
    std::mt19937 random(20);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        ASSERT_EQ(redact(text), redact_without_prefilter(text)) << text;
    }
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
    const std::string huge_line(10u << 20, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(read_custom_rule_lines(huge_line).empty());
    std::string many;
    for (int i = 0; many.size() < (10u << 20); ++i) many += "r" + std::to_string(i) + "\n";
    EXPECT_EQ(read_custom_rule_lines(many).size(), kMaxCustomRules);
    // A pattern that backtracking engines take exponential time for runs in linear time.
    UserRedactionRules user{read_custom_rule_lines("(a+)+$\n"), {}};
    ASSERT_EQ(user.rules.size(), 1u);
    const RedactionRules rules(std::make_shared<const UserRedactionRules>(std::move(user)));
    EXPECT_EQ(std::move(rules.redact(std::string(100000, 'a') + "!")).into_string(),
              std::string(100000, 'a') + "!");
    EXPECT_EQ(std::move(rules.redact(std::string(100000, 'a'))).into_string(), "[UR]");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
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
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(redact_text(linear, std::string(100000, 'a')), "[UR]");
    EXPECT_EQ(redact_text(linear, std::string(100000, 'a') + "b").size(), 100001u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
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
    EXPECT_TRUE(holds_secret(&plugin, "password: fake1"));
    EXPECT_TRUE(holds_secret(&plugin, "id AKIA\x1b[1mFAKEFAKEFAKE1234\x1b[0m"));
    EXPECT_FALSE(holds_secret(&plugin, "\x1b[1mplain\x1b[0m"));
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

}  // namespace
}  // namespace brevora

// Routing of slices with secrets through the dispatcher and the pipeline.
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/content_analyzer/content_analyzer.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/plugin_dispatcher/plugin_registry.hpp"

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
    ASSERT_NE(dispatcher.privacy(), nullptr);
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
    // The END line lies beyond the limit, or the block began before the chunk: the cut stays.
    EXPECT_EQ(cut_past_private_key(text, 0, inside, inside + 3), inside);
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
