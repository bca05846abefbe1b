#include "core/redaction/redaction_rules.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "core/plugin_config_loader/config_files.hpp"
#include "core/plugin_config_loader/watched_file.hpp"
#include "core/plugin_dispatcher/literal_occurrences.hpp"
#include "core/redaction/assignment_windows.hpp"
#include "core/redaction/match_values.hpp"
#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/named_value_members.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/redaction/redaction_edits.hpp"
#include "core/redaction/rule_word_pieces.hpp"
#include "core/redaction/text_forms.hpp"
#include "core/redaction/url_credentials.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::redaction::methods";

// The built-in rules in the order they run. A later rule sees the markers that earlier rules
// wrote, never the secrets they replaced.
constinit const LazyRegex kPrivateKeyRule{
    R"re((?s)-----BEGIN (?:[A-Z0-9 ]+ )?PRIVATE KEY-----.*?-----END (?:[A-Z0-9 ]+ )?PRIVATE KEY-----)re",
    "invalid private-key regex"};
constinit const LazyRegex kAwsSecretKeyRule{
    R"re((?im)\b((?:aws_)?secret(?:_access)?_key\s*[=:]\s*)([A-Za-z0-9/+=]{24,}))re",
    "invalid AWS secret-assignment regex"};
constinit const LazyRegex kAwsAccessKeyIdRule{R"re(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)re",
                                              "invalid AWS access-key regex"};
constinit const LazyRegex kGithubTokenRule{R"re(\bgh[pousr]_[A-Za-z0-9_]{20,}\b)re", "invalid GitHub-token regex"};
constinit const LazyRegex kBearerTokenRule{
    R"re((?i)((?:["']?)authorization(?:["']?)\s*[:=]\s*["']?bearer\s+)([A-Za-z0-9._~+/=-]{8,}))re",
    "invalid bearer-token regex"};
constinit const LazyRegex kJwtRule{R"re(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\b)re",
                                   "invalid JWT regex"};
constinit const LazyRegex kDbCredentialRule{
    R"re((?i)\b((?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|redis|mssql)://)[^@\s/]+@)re",
    "invalid connection-URI regex"};
constinit const LazyRegex kLlmApiKeyRule{
    R"re((?im)((?:["']?)(?:openai|deepseek|anthropic|gemini|google|azure[_-]?openai|groq|mistral|cohere|huggingface|openrouter|xai|replicate)[_-]?(?:api[_-]?key|token)(?:\\?["'])?\s*[:=]\s*(?:\\?["'])?)([A-Za-z0-9_-][^\s,"'}\]]*))re",
    "invalid LLM API-key assignment regex"};
constinit const LazyRegex kSecretAssignmentRule{
    R"re((?im)((?:["']?)(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*(?:\\?["'])?\s*[:=]\s*(?:\\?["'])?)([A-Za-z0-9_-][^\s,"'}\]]*))re",
    "invalid generic secret-assignment regex"};
constinit const LazyRegex kSecretFlagRule{
    R"re((?i)(--(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)(?:=|\s+))([A-Za-z0-9_-][^\s]+))re",
    "invalid secret-flag regex"};

// The forms of a secret's name and value that the assignment rule is extended to, each written
// as [SEC]: a quoted value with blanks, taken whole (also between quotes escaped as a JSON string
// writes them); a ".netrc" entry (on one line from its "machine" on, or on three lines that hold
// its "machine", "login" and "password" and their words alone, or on two lines that hold its
// "login" and "password" and their words alone); an XML or HTML element named after a secret and
// closed by its own end tag, its text or a CDATA section the value; a name member or attribute that names a secret,
// with the value member or attribute next to it (in either order), as environment entries and
// form fields write them. The members of one object or YAML list item are also paired across
// others (redact_named_values). What a match must show beyond its pattern is told by the checks
// of its value rule (MatchCheck).
constinit const LazyRegex kQuotedSecretRule{
    R"re((?im)((?:["']?)(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*(?:\\?["'])?\s*[:=]\s*)(?:"([^"\n]*[ \t][^"\n]*)"|'([^'\n]*[ \t][^'\n]*)'|\\"((?:[^"\\\n]|\\[^"\n])*[ \t](?:[^"\\\n]|\\[^"\n])*)\\"))re",
    "invalid quoted secret-assignment regex"};
constinit const LazyRegex kNetrcRule{
    R"re((?im)\bmachine[ \t]+\S+(?:[ \t]+(?:login|account|port)[ \t]+\S+)*[ \t]+password[ \t]+(\S+)|^[ \t]*machine[ \t]+\S+[ \t]*\r?\n[ \t]*login[ \t]+\S+[ \t]*\r?\n[ \t]*password[ \t]+(\S+)[ \t]*\r?$|^[ \t]*login[ \t]+\S+[ \t]*\r?\n[ \t]*password[ \t]+(\S+)[ \t]*\r?$)re",
    "invalid netrc regex"};
constinit const LazyRegex kSecretElementRule{
    R"re((?i)(<((?:[A-Za-z_][A-Za-z0-9_.-]*:)?(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*)(?:\s[^<>]*[^<>/])?>\s*)(?:<!\[CDATA\[((?s:.*?))\]\]>|([^<\s](?:[^<]*[^<\s])?))\s*</((?:[A-Za-z_][A-Za-z0-9_.-]*:)?[A-Za-z_][A-Za-z0-9_.-]*)\s*>)re",
    "invalid secret-element regex"};
constinit const LazyRegex kNamedSecretRule{
    R"re((?i)(\bname["']?\s*[:=]\s*["']?(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*["']?\s*,?\s*["']?value["']?\s*[:=]\s*)(?:"([^"\n]*)"|'([^'\n]*)'|([^\s"',}\]>](?:[^\n,}\]>]*[^\s,}\]>])?)))re",
    "invalid named-secret regex"};
constinit const LazyRegex kValueNamedAfterRule{
    R"re((?i)(\bvalue["']?\s*[:=]\s*)(?:"([^"\n]*)"|'([^'\n]*)'|([^\s"',}\]>](?:[^\n,}\]>]*[^\s,}\]>])?))(\s*,?\s*["']?name["']?\s*[:=]\s*["']?(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*))re",
    "invalid named-secret regex"};

using RuleMask = std::uint32_t;

// One step of redaction: a pattern whose matches are replaced, or a rewrite written out.
struct RedactionStep {
    const LazyRegex* pattern = nullptr;
    // What a match becomes, "${1}" its first group; unless the step replaces values alone.
    std::string_view replacement;
    ValueRule value{};
    CowText (*written)(std::string_view, EditTrail*) = nullptr;
};

constexpr std::array<RedactionStep, 18> kSteps{{
    {&kPrivateKeyRule, "[PK]"},
    {nullptr, {}, {}, &redact_unended_private_keys},
    {&kAwsSecretKeyRule, {}, {"[AWSKEY]", 2, 3, kValueAloneAcrossLines | kReadInSyntax}},
    {&kAwsAccessKeyIdRule, "[AWSID]"},
    {&kGithubTokenRule, "[GHTOK]"},
    {&kBearerTokenRule, {}, {"[BEARER]", 2, 3, kValueAloneAcrossLines | kReadInSyntax}},
    {&kJwtRule, "[JWT]"},
    {nullptr, {}, {}, &redact_url_credentials},
    {&kDbCredentialRule, "${1}[DBCRED]@"},
    {&kLlmApiKeyRule, {}, {"[LLMKEY]", 2, 3, kValueAloneAcrossLines | kReadInSyntax}},
    {&kQuotedSecretRule, {}, {"[SEC]", 2, 5, kValueAloneAcrossLines | kReadInSyntax}},
    {&kSecretAssignmentRule, {}, {"[SEC]", 2, 3, kValueAloneAcrossLines | kReadInSyntax | kSeparatorSplitsGroups}},
    {&kNetrcRule, {}, {"[SEC]", 1, 4, kReadInSyntax}},
    {&kSecretElementRule, {}, {"[SEC]", 3, 5, kOwnEndTag}},
    {&kNamedSecretRule, {}, {"[SEC]", 2, 5, kBareMemberValue}},
    {&kValueNamedAfterRule, {}, {"[SEC]", 2, 5, kBareMemberValue}},
    {nullptr, {}, {}, &redact_named_values},
    {&kSecretFlagRule, {}, {"[SEC]", 2, 3, kValueAloneAcrossLines | kReadInSyntax}},
}};

constexpr RuleMask rule_bit(std::size_t index) { return static_cast<RuleMask>(1u << index); }

// The fixed parts of the built-in rules, matched without regard to ASCII letter case: the
// rules that cannot match without one of them, the rules that need it to be followed by an
// assignment as well, and the rules that need it to be followed by a key's name. "private key" also stands for the "key" it ends with, which the scan
// reports as part of the longer literal. The rules that ignore case also take the two letters
// outside ASCII that fold to ASCII letters ("\u017F" to "s", "\u212A" to "k"), so a text with
// either of them runs all of those rules.
struct RuleLiteral {
    std::string_view literal;
    RuleMask rules;
    RuleMask assigned_rules = 0;
    RuleMask named_key_rules = 0;
    bool folds = false;  // a letter outside ASCII that the rules ignoring case fold to an ASCII one
};
constexpr RuleMask kPrivateKeyRules = rule_bit(0) | rule_bit(1);
constexpr RuleMask kAwsSecretRule = rule_bit(2);
constexpr RuleMask kUrlCredentialRule = rule_bit(7);
constexpr RuleMask kConnectionUriRule = rule_bit(8);
constexpr RuleMask kProviderKeyRule = rule_bit(9);
// The rules that run on the windows of the assignments when no rule before has rewritten the text:
// quoted values with blanks, where the windows saw one, and all assignments.
constexpr RuleMask kQuotedBlanksRule = rule_bit(10);
constexpr RuleMask kAssignmentRule = rule_bit(11);
constexpr RuleMask kAssignmentRules = kQuotedBlanksRule | kAssignmentRule;
constexpr RuleMask kNetrcRules = rule_bit(12);
constexpr RuleMask kElementRule = rule_bit(13);
constexpr RuleMask kNamedRules = rule_bit(14) | rule_bit(15) | rule_bit(16);
constexpr RuleMask kFlagRule = rule_bit(17);
constexpr RuleMask kCaseFoldingRules = kAwsSecretRule | rule_bit(5) | kConnectionUriRule | kProviderKeyRule |
                                       kAssignmentRules | kNetrcRules | kElementRule | kNamedRules | kFlagRule;
constexpr std::array<RuleLiteral, 44> kRuleLiterals{{
    {"private key", kPrivateKeyRules, kAssignmentRule},
    {"secret", 0, kAssignmentRule},
    {"secret_key", kAwsSecretRule, kAssignmentRule},
    {"secret_access_key", kAwsSecretRule, kAssignmentRule},
    {"akia", rule_bit(3)},
    {"asia", rule_bit(3)},
    {"ghp_", rule_bit(4)},
    {"gho_", rule_bit(4)},
    {"ghu_", rule_bit(4)},
    {"ghs_", rule_bit(4)},
    {"ghr_", rule_bit(4)},
    {"bearer", rule_bit(5)},
    {"eyj", rule_bit(6)},
    {"postgres://", kConnectionUriRule},
    {"postgresql://", kConnectionUriRule},
    {"mysql://", kConnectionUriRule},
    {"mongodb://", kConnectionUriRule},
    {"mongodb+srv://", kConnectionUriRule},
    {"redis://", kConnectionUriRule},
    {"mssql://", kConnectionUriRule},
    {"openai", 0, 0, kProviderKeyRule},
    {"deepseek", 0, 0, kProviderKeyRule},
    {"anthropic", 0, 0, kProviderKeyRule},
    {"gemini", 0, 0, kProviderKeyRule},
    {"google", 0, 0, kProviderKeyRule},
    {"groq", 0, 0, kProviderKeyRule},
    {"mistral", 0, 0, kProviderKeyRule},
    {"cohere", 0, 0, kProviderKeyRule},
    {"huggingface", 0, 0, kProviderKeyRule},
    {"openrouter", 0, 0, kProviderKeyRule},
    {"xai", 0, 0, kProviderKeyRule},
    {"replicate", 0, 0, kProviderKeyRule},
    {"key", 0, kAssignmentRule},
    {"token", 0, kAssignmentRule},
    {"password", 0, kAssignmentRule},
    {"--api", kFlagRule},
    {"--token", kFlagRule},
    {"--secret", kFlagRule},
    {"--password", kFlagRule},
    {"--client", kFlagRule},
    {"--private", kFlagRule},
    {"\u017F", kCaseFoldingRules, 0, 0, true},
    {"\u212A", kCaseFoldingRules, 0, 0, true},
    {"://", 0},
}};

// The "@" of a URL's user part, which a credential needs besides "://". It is looked for with
// memchr where a "://" stands, not by the scan: a literal of one byte would let through every pair
// it starts and keep the scan from skipping sixteen bytes at a time.
constexpr char kAtSign = '@';

// Whether the text at `at`, right after a provider's name, names a key as the provider-key rule
// requires: an optional "_" or "-", then "api" and "key" (with an optional "_" or "-" between
// them) or "token", in any ASCII case. The letters outside ASCII that fold to ASCII ones run
// the rule through their own literals.
bool may_follow_with_key_name(std::string_view text, std::size_t at) {
    const auto skip_separator = [&] {
        if (at < text.size() && (text[at] == '_' || text[at] == '-')) ++at;
    };
    skip_separator();
    const std::string_view rest = text.substr(at);
    if (starts_with_ignore_ascii_case(rest, "token")) return true;
    if (!starts_with_ignore_ascii_case(rest, "api")) return false;
    at += 3;
    skip_separator();
    return starts_with_ignore_ascii_case(text.substr(at), "key");
}

constexpr std::size_t literal_index(std::string_view literal) {
    std::size_t index = 0;
    while (kRuleLiterals[index].literal != literal) ++index;
    return index;
}
// A ".netrc" entry writes its password after "password" and white space.
constexpr std::size_t kPasswordLiteral = literal_index("password");
constexpr std::size_t kSchemeEndLiteral = literal_index("://");

// The fixed parts of the rules; "://" stands last.
constexpr auto kFixedPartTexts = [] {
    std::array<std::string_view, kRuleLiterals.size()> texts{};
    for (std::size_t i = 0; i < kRuleLiterals.size(); ++i) texts[i] = kRuleLiterals[i].literal;
    return texts;
}();
static_assert(kSchemeEndLiteral + 1 == kRuleLiterals.size());
// The JSON escapes that may spell a fixed part (escape_spells_fixed_part), and where in each its
// backslash stands.
constexpr std::array<std::string_view, 2> kEscapeLiterals{"\\u", ":\\/\\/"};
constexpr std::array<std::size_t, 2> kEscapeBackslashAt{0, 1};
// The literals the scan looks for: the fixed parts, then the escapes. Without one of them (and
// without custom rules) redaction changes nothing.
constexpr auto kClaimLiteralTexts = joined_literals(kFixedPartTexts, kEscapeLiterals);
constexpr std::size_t kFirstEscapeLiteral = kFixedPartTexts.size();

// Whether a JSON escape from the backslash at `at` on may spell a fixed part of a rule: a "\u"
// escape of a printable ASCII character or of a letter that folds to one, or the escaped "/" of
// an escaped "://".
bool escape_spells_fixed_part(std::string_view text, std::size_t at) {
    if (at > 0 && text[at - 1] == ':' && text.substr(at, 4) == "\\/\\/") return true;
    if (at + 6 > text.size() || text[at + 1] != 'u' || !is_ascii_hex(text.substr(at + 2, 4))) return false;
    const std::string_view code = text.substr(at + 2, 4);
    const bool ascii = code.starts_with("00") && code[2] >= '2' && code[2] <= '7';
    return ascii || eq_ignore_ascii_case(code, "017f") || eq_ignore_ascii_case(code, "212a");
}

LiteralMatcher build_literal_scanner() {
    std::vector<std::string_view> literals(kClaimLiteralTexts.begin(), kClaimLiteralTexts.end());
    return LiteralMatcher(literals, LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}

constinit const Lazy<const LiteralMatcher> kLiteralScanner{&build_literal_scanner};

// The built-in rules whose fixed parts occur in `text`, and the windows that hold every match
// of the assignment rules when they may match.
struct RulePlan {
    explicit RulePlan(std::string_view text) : assignments(text) {}

    RuleMask mask = 0;
    AssignmentWindows assignments;
    bool folding = false;  // the text holds a letter outside ASCII that folds to an ASCII one
    // A JSON escape spells a fixed part of a rule, or a backslash stands next to one: the text
    // with its JSON escapes decoded may show a secret that the text as written hides.
    bool escapes_near = false;
    std::optional<bool> backslash;  // the text holds a backslash (looked for when first asked)
    bool netrc_password = false;  // the text holds "password" as a ".netrc" entry writes it
    std::optional<bool> at_sign;  // an "@" follows the first "://" (looked for there)
    bool url_user = false;        // and a "://" that a user name and ":" follow
    std::size_t named_from = std::string_view::npos;  // the last run of name characters looked at around

    // Whether the windows hold every match of the assignment rules, so that they run on them alone.
    bool windows_suffice() const { return !folding && assignments.complete(); }
};

// Whether the run of name characters [from, ...) of `text` may name an XML or HTML element:
// "<" or a namespace prefix and "<" stand before it.
bool may_name_element(std::string_view text, std::size_t from) {
    if (from > 0 && text[from - 1] == ':') {
        --from;
        while (from > 0 && is_secret_name_byte(text[from - 1])) --from;
    }
    return from > 0 && text[from - 1] == '<';
}

// Whether the run of name characters starting at `from` may be the value of a name member or
// attribute: "name", an optional quote, ":" or "=" and an optional quote stand before it.
bool may_be_named(std::string_view text, std::size_t from) {
    std::size_t at = from;
    if (at > 0 && is_quote(text[at - 1])) --at;
    while (at > 0 && is_ascii_white_space(text[at - 1])) --at;
    if (at == 0 || (text[at - 1] != ':' && text[at - 1] != '=')) return false;
    --at;
    while (at > 0 && is_ascii_white_space(text[at - 1])) --at;
    if (at > 0 && is_quote(text[at - 1])) --at;
    constexpr std::string_view kName = "name";
    return at >= kName.size() && eq_ignore_ascii_case(text.substr(at - kName.size(), kName.size()), kName);
}

// The bytes that may stand between a name and its value, or around either: white space,
// quotes, separators and brackets.
bool is_separator_byte(char c) {
    return is_ascii_white_space(c) || is_quote(c) || c == ':' || c == '=' || c == ',' || c == '{' ||
           c == '}' || c == '[' || c == ']';
}

// Whether a backslash stands among the separator bytes right before `from` or right after `to`.
bool backslash_next_to(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t at = to; at < text.size() && (text[at] == '\\' || is_separator_byte(text[at])); ++at) {
        if (text[at] == '\\') return true;
    }
    for (std::size_t at = from; at > 0 && (text[at - 1] == '\\' || is_separator_byte(text[at - 1])); --at) {
        if (text[at - 1] == '\\') return true;
    }
    return false;
}

// Whether a backslash stands next to the fixed part or name [from, to), when the plan does not
// know yet that the text's decoded form matters. Whether the text holds a backslash at all is
// learnt once, when first asked.
bool escapes_next_to(std::string_view text, std::size_t from, std::size_t to, RulePlan& plan) {
    if (plan.escapes_near) return false;
    if (!plan.backslash) plan.backslash = text.find('\\') != std::string_view::npos;
    return *plan.backslash && backslash_next_to(text, from, to);
}

// Takes what stands around the run of name characters `run` into the plan: the rules for an
// element or a member named after a secret, and whether an escape stands next to it, when the
// run names a secret.
void look_around_name(std::string_view text, ByteRange run, RulePlan& plan) {
    const bool element = may_name_element(text, run.from);
    const bool named = may_be_named(text, run.from);
    const bool escapes = escapes_next_to(text, run.from, run.to, plan);
    if (!(element || named || escapes) || !names_secret(text.substr(run.from, run.to - run.from))) return;
    if (element) plan.mask |= kElementRule;
    if (named) plan.mask |= kNamedRules;
    plan.escapes_near |= escapes;
}

// Where the run of White_Space (`white_space`), or of other characters, that ends at `at` of
// `text` begins.
std::size_t run_start(std::string_view text, std::size_t at, bool white_space) {
    while (at > 0) {
        const auto last = static_cast<unsigned char>(text[at - 1]);
        if (last < 0x80) {
            if (is_ascii_white_space(static_cast<char>(last)) != white_space) break;
            --at;
            continue;
        }
        const std::size_t before = trim_end(text.substr(0, at)).size();
        if ((before < at) != white_space) break;
        at = white_space ? before : at - 1;
    }
    return at;
}

// Whether the "password" at [from, to) of `text` may end the names of a ".netrc" entry: white
// space stands on both sides of it, and the word before the word before it is "login", "account"
// or "port", or ends with "machine" (either entry form puts one of them there). Reads two words
// back, so that all the "password" of a text are judged in linear time.
bool may_end_netrc_entry(std::string_view text, std::size_t from, std::size_t to) {
    if (white_space_length_at(text, to) == 0) return false;
    std::size_t at = from;
    for (const bool white_space : {true, false, true}) {
        const std::size_t start = run_start(text, at, white_space);
        if (start == at) return false;
        at = start;
    }
    const std::size_t word_start = run_start(text, at, false);
    const std::string_view word = text.substr(word_start, at - word_start);
    return eq_ignore_ascii_case(word, "login") || eq_ignore_ascii_case(word, "account") ||
           eq_ignore_ascii_case(word, "port") ||
           (word.size() >= 7 && eq_ignore_ascii_case(word.substr(word.size() - 7), "machine"));
}

// Takes the literal `pattern` that ends at `end` into the plan. Kept out of the scan's loop,
// which most bytes pass through without a literal.
[[gnu::noinline]] void take_occurrence(std::string_view text, std::size_t pattern, std::size_t end, RulePlan& plan) {
    const RuleLiteral& literal = kRuleLiterals[pattern];
    plan.mask |= literal.rules;
    plan.folding |= literal.folds;
    if (pattern == kPasswordLiteral && !plan.netrc_password) {
        plan.netrc_password = may_end_netrc_entry(text, end - literal.literal.size(), end);
    }
    if (pattern == kSchemeEndLiteral) {
        // A URL's password stands before an "@"; without one after the first "://", no "://" is
        // looked at.
        if (!plan.at_sign) plan.at_sign = text.find(kAtSign, end) != std::string_view::npos;
        plan.url_user = plan.url_user || (*plan.at_sign && starts_url_credential(text, end - literal.literal.size()));
        return;
    }
    if (literal.assigned_rules != 0) {
        // Every key word is looked at, so that the windows cover all of them.
        if (plan.assignments.may_follow(end)) plan.mask |= literal.assigned_rules;
        // The key words of one run share what stands around the run.
        if (const ByteRange run = plan.assignments.run(); run.from != plan.named_from) {
            plan.named_from = run.from;
            look_around_name(text, run, plan);
        }
    } else if (escapes_next_to(text, end - literal.literal.size(), end, plan)) {
        plan.escapes_near = true;
    }
    if ((plan.mask & literal.named_key_rules) != literal.named_key_rules && may_follow_with_key_name(text, end)) {
        plan.mask |= literal.named_key_rules;
    }
}

// Found in one pass that sees every occurrence of every literal, overlapping ones included; the
// dispatcher's scan of the text, when it found them already, stands for that pass.
void plan_rules(std::string_view text, RulePlan& plan) {
    const auto take = [&](std::size_t pattern, std::size_t end) {
        if (pattern < kFirstEscapeLiteral) {
            take_occurrence(text, pattern, end, plan);
        } else if (!plan.escapes_near) {
            const std::size_t escape = pattern - kFirstEscapeLiteral;
            const std::size_t from = end - kEscapeLiterals[escape].size();
            plan.escapes_near = escape_spells_fixed_part(text, from + kEscapeBackslashAt[escape]);
        }
    };
    if (const LiteralOccurrences* scanned = ScannedLiterals::of(text, kClaimLiteralTexts)) {
        for (const LiteralOccurrence& occurrence : scanned->found) take(occurrence.literal, occurrence.end);
    } else {
        kLiteralScanner->for_each_occurrence(text, take);
    }
    if (plan.url_user) plan.mask |= kUrlCredentialRule;
    if (plan.netrc_password) plan.mask |= kNetrcRules;
    if ((plan.mask & kAssignmentRule) != 0 && plan.assignments.quoted_blanks()) plan.mask |= kQuotedBlanksRule;
}

// Replaces `current` by `next` when a rule rewrote it.
void take_if_rewritten(CowText& current, CowText next) {
    if (next.is_owned()) current = std::move(next);
}

// `part` with every match of `step` replaced. `part` stands at `at` of `text`, the text being
// rewritten, and what it becomes at `written_at` of the text written, which `trail` learns.
// `reader` reads the values of `text`.
CowText replace_matches(const RedactionStep& step, std::string_view text, std::size_t at, std::string_view part,
                        EditTrail* trail, std::size_t written_at, ValueReader& reader) {
    const Regex& pattern = step.pattern->get();
    if (step.value.groups_end != 0) return replace_values(pattern, step.value, text, at, part, trail, written_at, reader);
    return pattern.replace_all_with(part, [&](const Captures& caps, std::string& out) {
        const std::size_t written = out.size();
        caps.expand(step.replacement, out);
        if (trail != nullptr) {
            trail->replaced(at + caps.start(), caps.text(), written_at + written, std::string_view(out).substr(written));
        }
    });
}

// `text` with every match of `step` replaced, searched for in `windows` alone: the caller knows
// that every match lies inside one of them. The assignment rules have no assertion that looks
// past the ends of their matches, so a window finds what a search of the whole text finds there.
CowText replace_in_windows(const RedactionStep& step, std::string_view text, const std::vector<ByteRange>& windows,
                           EditTrail* trail, const JsonDecoding* decoding) {
    std::string out;
    std::size_t copied = 0;
    bool rewritten = false;
    ValueReader reader(text, decoding);
    for (const ByteRange& window : windows) {
        const std::string_view part = text.substr(window.from, window.to - window.from);
        const std::size_t written_at = out.size() + (window.from - copied);
        const CowText replaced = replace_matches(step, text, window.from, part, trail, written_at, reader);
        if (!replaced.is_owned()) continue;
        if (!rewritten) out.reserve(text.size());
        rewritten = true;
        out.append(text.substr(copied, window.from - copied));
        out.append(replaced.view());
        copied = window.to;
    }
    if (!rewritten) return CowText::borrowed(text);
    out.append(text.substr(copied));
    return CowText::owned(std::move(out));
}

// Runs step `index` on `current`. The assignment rules run on the windows of the plan while no
// step has rewritten the text they were found in.
CowText run_step(std::size_t index, const CowText& current, const RulePlan& plan, EditTrail* trail,
                 const JsonDecoding* decoding) {
    const RedactionStep& step = kSteps[index];
    if (step.written != nullptr) return step.written(current.view(), trail);
    CowText next = CowText::borrowed(current.view());
    if ((rule_bit(index) & kAssignmentRules) != 0 && !current.is_owned() && plan.windows_suffice()) {
        next = replace_in_windows(step, current.view(), plan.assignments.windows(), trail, decoding);
    } else {
        // A text rewritten by an earlier step no longer maps back to the text it was decoded from.
        ValueReader reader(current.view(), current.is_owned() ? nullptr : decoding, decoding != nullptr);
        next = replace_matches(step, current.view(), 0, current.view(), trail, 0, reader);
    }
    if (trail != nullptr && next.is_owned()) trail->end_rewrite();
    return next;
}

// Runs the steps of the plan of `text` on it.
CowText run_planned_steps(std::string_view text, const RulePlan& plan, EditTrail* trail, const JsonDecoding* decoding) {
    CowText current = CowText::borrowed(text);
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        if ((plan.mask & rule_bit(i)) != 0) take_if_rewritten(current, run_step(i, current, plan, trail, decoding));
    }
    return current;
}

CowText apply_builtin_rules(std::string_view text, EditTrail* trail, bool& escapes_near,
                            const RulePlan* planned = nullptr, const JsonDecoding* decoding = nullptr);

// `text` with the bytes between names and their values on later lines (name_value_gaps: the log
// prefixes of the lines that carry a name's value behind it, the members of JSON records around a
// name and its value) blanked out, so that the rules judge each value after its name and never
// take a prefix for the value; none when there are no such bytes. What the rules find in such
// bytes on their own, and in the pairs of JSON records that the gaps leave apart
// (NameValueGaps::later_pairs), is added to `prefix_edits`, so that no secret in them goes unseen.
// A text decoded from JSON escapes pairs no records: a quote there may stand for an escaped one,
// which closes no string of its record.
std::optional<std::string> without_name_value_gaps(std::string_view text, std::vector<RedactionEdit>& prefix_edits,
                                                  const JsonDecoding* decoding) {
    std::optional<std::string> blanked;
    const NameValueGaps found = name_value_gaps(text, decoding == nullptr);
    for (const ByteRange prefix : found.gaps) {
        const std::string_view bytes = text.substr(prefix.from, prefix.to - prefix.from);
        EditTrail trail;
        bool escapes_near = false;
        const CowText redacted = apply_builtin_rules(bytes, &trail, escapes_near);
        if (redacted.is_owned()) {
            for (RedactionEdit& edit : trail.edits(redacted.view())) {
                prefix_edits.push_back({prefix.from + edit.from, prefix.from + edit.to, std::move(edit.text)});
            }
        }
        if (!blanked) blanked.emplace(text);
        blanked->replace(prefix.from, bytes.size(), bytes.size(), ' ');
    }
    // The later pairs of names and values in JSON records, which the gaps leave apart.
    if (blanked) {
        for (const TextForm& form : found.later_pairs) {
            EditTrail trail;
            bool escapes_near = false;
            const CowText redacted = apply_builtin_rules(form.text(), &trail, escapes_near);
            if (!redacted.is_owned()) continue;
            for (RedactionEdit& edit : trail.edits(redacted.view())) {
                const ByteRange range = form.base_range(edit.from, edit.to);
                prefix_edits.push_back({range.from, range.to, std::move(edit.text)});
            }
        }
    }
    return blanked;
}

// The rules of a name whose value may stand on a later line.
constexpr RuleMask kValueAfterNameRules = kAwsSecretRule | rule_bit(5) | kProviderKeyRule | kAssignmentRules | kFlagRule;

// `planned`, when given, is the plan of `text` already made.
CowText apply_builtin_rules(std::string_view text, EditTrail* trail, bool& escapes_near, const RulePlan* planned,
                            const JsonDecoding* decoding) {
    std::optional<RulePlan> own_plan;
    if (planned == nullptr) plan_rules(text, own_plan.emplace(text));
    if (own_plan && decoding != nullptr) own_plan->mask &= ~kQuotedBlanksRule;
    const RulePlan& plan = planned != nullptr ? *planned : *own_plan;
    escapes_near = plan.escapes_near;
    if (plan.mask == 0 && !plan.escapes_near) return CowText::borrowed(text);
    // An escape next to a name may part it from its separator ("password\u001b[0m:"), which the
    // gaps then blank.
    if ((plan.mask & kValueAfterNameRules) != 0 || plan.escapes_near) {
        std::vector<RedactionEdit> prefix_edits;
        if (const std::optional<std::string> blanked = without_name_value_gaps(text, prefix_edits, decoding)) {
            // The blanked text has the bytes of `text` at the same places but for the gaps,
            // so what the rules replace in it is replaced in `text`.
            RulePlan blanked_plan(*blanked);
            plan_rules(*blanked, blanked_plan);
            if (decoding != nullptr) blanked_plan.mask &= ~kQuotedBlanksRule;
            EditTrail blanked_trail;
            const CowText redacted = run_planned_steps(*blanked, blanked_plan, &blanked_trail, decoding);
            std::vector<RedactionEdit> edits =
                redacted.is_owned() ? blanked_trail.edits(redacted.view()) : std::vector<RedactionEdit>{};
            TextRewriter out(text, trail);
            for (const RedactionEdit& edit : join_edits(std::move(edits), std::move(prefix_edits))) {
                out.replace(edit.from, edit.to, edit.text);
            }
            return std::move(out).finish();
        }
    }
    return run_planned_steps(text, plan, trail, decoding);
}

CowText apply_user_rules(const UserRedactionRules& user, CowText current, EditTrail* trail) {
    for (const Regex& rule : user.rules) {
        CowText next = rule.replace_all_with(current.view(), [&](const Captures& caps, std::string& out) {
            const std::string_view match = caps.text();
            if (!user.allowlist.empty() && user.allowlist.contains(match)) {
                out.append(match);
                return;
            }
            if (trail != nullptr) trail->replaced(caps.start(), match, out.size(), kUserRuleMarker);
            out.append(kUserRuleMarker);
        });
        if (trail != nullptr && next.is_owned()) trail->end_rewrite();
        take_if_rewritten(current, std::move(next));
    }
    return current;
}

// Calls `take(line)` for each trimmed line of a user file that is neither blank nor a comment.
template <class Take>
void for_each_rule_line(std::string_view file_text, Take take) {
    for (std::string_view line : lines(file_text)) {
        line = trim(line);
        if (line.empty() || line.starts_with('#')) continue;
        if (!take(line)) return;
    }
}

// The file's text, or an empty text when it cannot be read as UTF-8.
std::string read_user_file(const std::filesystem::path& path) {
    try {
        return read_utf8_file(path);
    } catch (const FileReadError&) {
        return {};
    }
}

std::shared_ptr<const UserRedactionRules> compile_user_rules(std::string_view rules_text,
                                                             std::string_view allowlist_text) {
    auto user = std::make_shared<UserRedactionRules>();
    user->rules = read_custom_rule_lines(rules_text);
    user->allowlist = read_allowlist_lines(allowlist_text);
    return user;
}

// The text of a user file of the current directory; null when it cannot be read.
using UserFileText = std::shared_ptr<const std::string>;

UserFileText user_file_text(std::string_view name) {
    WatchedFile file = look_at_file(std::filesystem::path(name));
    return file.state == WatchedFile::State::Text ? std::move(file.text) : nullptr;
}

std::string_view text_or_empty(const UserFileText& text) { return text ? std::string_view(*text) : std::string_view(); }

// Whether two looks found the same bytes (an unchanged file gives the same object).
bool same_text(const UserFileText& a, const UserFileText& b) {
    return a == b || text_or_empty(a) == text_or_empty(b);
}

// The user rules compiled last, with the file contents they came from.
struct UserRulesCache {
    std::mutex mutex;
    UserFileText rules_text;
    UserFileText allowlist_text;
    std::shared_ptr<const UserRedactionRules> rules;
};

UserRulesCache make_user_rules_cache() { return {}; }
constinit const Lazy<UserRulesCache> kUserRulesCache{&make_user_rules_cache};

std::shared_ptr<const UserRedactionRules> make_no_user_rules() { return std::make_shared<const UserRedactionRules>(); }
constinit const Lazy<const std::shared_ptr<const UserRedactionRules>> kNoUserRules{&make_no_user_rules};

// What the rules find in other forms of one text, as edits of that text.
class FormFinds {
public:
    explicit FormFinds(const RedactionRules& rules) : rules_(rules) {}

    // Adds what the rules find in `form`, a form of the text; tells whether its decoded form may
    // show more (RulePlan::escapes_near). `decoding`, when given, tells that the form is decoded
    // from JSON escapes and how.
    bool add(const TextForm& form, const JsonDecoding* decoding = nullptr) {
        EditTrail trail;
        bool escapes_near = false;
        const CowText redacted = rules_.redact_as_written(form.text(), &trail, escapes_near, decoding);
        if (!redacted.is_owned()) return escapes_near;
        for (RedactionEdit& edit : trail.edits(redacted.view())) {
            const ByteRange range = form.base_range(edit.from, edit.to);
            finds_.push_back({range.from, range.to, std::move(edit.text)});
        }
        return escapes_near;
    }

    // add, and then the form decoded from its JSON escapes when that may show more.
    void add_with_decoded(const TextForm& form) {
        if (!add(form)) return;
        if (std::optional<TextForm> decoded = json_unescaped_form(form.text())) {
            decoded->derive_from(form);
            const JsonDecoding decoding{*decoded, form.text()};
            add(*decoded, &decoding);
        }
    }

    // `text`, whose redaction as written is `own`, with the finds replaced as well.
    CowText apply(std::string_view text, CowText own) && {
        if (finds_.empty()) return own;
        EditTrail trail;
        bool escapes_near = false;
        const CowText again = rules_.redact_as_written(text, &trail, escapes_near);
        std::vector<RedactionEdit> edits = again.is_owned() ? trail.edits(again.view()) : std::vector<RedactionEdit>{};
        return CowText::owned(apply_edits(text, join_edits(std::move(edits), std::move(finds_))));
    }

private:
    const RedactionRules& rules_;
    std::vector<RedactionEdit> finds_;
};

// `text` redacted by what the rules find in it and in `forms`, forms of it, each also read
// through JSON escapes.
CowText redact_in_forms(const RedactionRules& rules, std::string_view text, std::initializer_list<const TextForm*> forms) {
    FormFinds finds(rules);
    bool escapes_near = false;
    CowText own = rules.redact_as_written(text, nullptr, escapes_near);
    if (escapes_near) {
        if (const std::optional<TextForm> decoded = json_unescaped_form(text)) {
            const JsonDecoding decoding{*decoded, text};
            finds.add(*decoded, &decoding);
        }
    }
    for (const TextForm* form : forms) {
        if (form != nullptr) finds.add_with_decoded(*form);
    }
    return std::move(finds).apply(text, std::move(own));
}

}  // namespace

std::uint64_t RuleSetSerial::next() noexcept {
    static std::atomic<std::uint64_t> last{RedactionMemo::kNoRules};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::vector<Regex> read_custom_rule_lines(std::string_view file_text) {
    std::vector<Regex> rules;
    std::size_t bytes = 0;
    for_each_rule_line(file_text, [&](std::string_view line) {
        if (bytes + line.size() > kMaxCustomRuleBytes) return true;
        bytes += line.size();
        if (std::optional<Regex> rule = Regex::try_compile(line)) rules.push_back(std::move(*rule));
        return rules.size() < kMaxCustomRules;
    });
    return rules;
}

AllowList read_allowlist_lines(std::string_view file_text) {
    AllowList allowlist;
    for_each_rule_line(file_text, [&](std::string_view line) {
        allowlist.emplace(line);
        return true;
    });
    return allowlist;
}

std::vector<Regex> load_custom_rules(const std::filesystem::path& path) {
    return read_custom_rule_lines(read_user_file(path));
}

AllowList load_allowlist(const std::filesystem::path& path) { return read_allowlist_lines(read_user_file(path)); }

std::shared_ptr<const UserRedactionRules> load_user_redaction_rules() {
    UserFileText rules_text = user_file_text(kCustomRulesFile);
    UserFileText allowlist_text = user_file_text(kAllowlistFile);
    if (text_or_empty(rules_text).empty() && text_or_empty(allowlist_text).empty()) return kNoUserRules.get();
    UserRulesCache& cache = kUserRulesCache.get();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.rules && same_text(cache.rules_text, rules_text) && same_text(cache.allowlist_text, allowlist_text)) {
            return cache.rules;
        }
    }
    // Compiled outside the lock; of two callers racing on new files, the later one is kept.
    std::shared_ptr<const UserRedactionRules> rules =
        compile_user_rules(text_or_empty(rules_text), text_or_empty(allowlist_text));
    std::lock_guard lock(cache.mutex);
    cache.rules_text = std::move(rules_text);
    cache.allowlist_text = std::move(allowlist_text);
    cache.rules = rules;
    return rules;
}

RedactionRules::RedactionRules() : RedactionRules(kNoUserRules.get()) {}

RedactionRules::RedactionRules(std::shared_ptr<const UserRedactionRules> user) : user_(std::move(user)) {}

CowText RedactionRules::redact_as_written(std::string_view text, EditTrail* trail, bool& escapes_near,
                                          const JsonDecoding* decoding) const {
    CowText current = apply_builtin_rules(text, trail, escapes_near, nullptr, decoding);
    if (user_->rules.empty()) return current;
    return apply_user_rules(*user_, std::move(current), trail);
}

namespace {

// `own`, the redaction of `text` as written, with what the rules find in `text` decoded from its
// JSON escapes replaced as well.
CowText with_decoded_finds(const RedactionRules& rules, std::string_view text, CowText own) {
    std::optional<TextForm> decoded = json_unescaped_form(text);
    if (!decoded) return own;
    FormFinds finds(rules);
    const JsonDecoding decoding{*decoded, text};
    finds.add(*decoded, &decoding);
    return std::move(finds).apply(text, std::move(own));
}

}  // namespace

CowText RedactionRules::redact_anew(std::string_view text) const {
    bool escapes_near = false;
    CowText own = redact_as_written(text, nullptr, escapes_near);
    if (!escapes_near) return own;
    return with_decoded_finds(*this, text, std::move(own));
}

const RedactionMemo::Entry* RedactionRules::remembered(std::string_view text) const {
    RedactionMemo* memo = RedactionMemo::for_text(text);
    if (memo == nullptr) return nullptr;
    if (const RedactionMemo::Entry* entry = memo->find(user_->serial.value, text)) return entry;
    return &memo->keep(user_->serial.value, text, redact_anew(text));
}

CowText RedactionRules::redact(std::string_view text) const {
    RedactionMemo* memo = RedactionMemo::for_text(text);
    const RedactionMemo::Entry* entry = remembered(text);
    if (entry == nullptr) return redact_anew(text);
    return memo->redaction(*entry, text);
}

bool RedactionRules::may_change_relaid(std::string_view text) const {
    if (!user_->rules.empty() || text.find('\\') != std::string_view::npos || text.find("&#") != std::string_view::npos) {
        return true;
    }
    // "://" counts only where a user name and ":" follow it.
    const std::optional<std::size_t> lowest = kLiteralScanner->lowest_pattern(text, kSchemeEndLiteral);
    return lowest && (*lowest < kSchemeEndLiteral || holds_url_credential_start(text));
}

ClaimLiterals RedactionRules::literals() const {
    if (!user_->rules.empty()) return ClaimLiterals::always_asked();
    return ClaimLiterals::any_case_blind(kClaimLiteralTexts);
}

bool RedactionRules::changes(std::string_view text) const {
    RedactionMemo* memo = RedactionMemo::for_text(text);
    if (memo != nullptr) {
        if (const RedactionMemo::Entry* entry = memo->find(user_->serial.value, text)) return entry->differs;
    }
    CowText redacted = CowText::borrowed(text);
    if (!user_->rules.empty()) {
        redacted = redact_anew(text);
    } else {
        // redact_anew without custom rules, on the plan of the text made once: the plan alone
        // answers for a text that holds no fixed part of a rule and no escape that may spell one,
        // most texts, which are not kept (redacting them again is the plan again).
        RulePlan plan(text);
        plan_rules(text, plan);
        if (plan.mask == 0 && !plan.escapes_near) return false;
        bool escapes_near = false;
        redacted = apply_builtin_rules(text, nullptr, escapes_near, &plan);
        if (escapes_near) redacted = with_decoded_finds(*this, text, std::move(redacted));
    }
    if (memo != nullptr) return memo->keep(user_->serial.value, text, std::move(redacted)).differs;
    return redacted.is_owned() && redacted.view() != text;
}

std::string redact_text(const RedactionRules& rules, std::string_view text) {
    DiagSpan span{kTarget, "redact_text"};
    std::vector<ByteRange> removed;
    strip_ansi_cow(text, removed);
    if (removed.empty()) return rules.redact(text).into_string();
    const TextForm stripped = stripped_form(text, removed);
    const std::optional<TextForm> finals = escape_finals_form(text, removed);
    return redact_in_forms(rules, text, {&stripped, finals ? &*finals : nullptr}).into_string();
}

std::string redact_stripped_text(const RedactionRules& rules, std::string_view raw) {
    DiagSpan span{kTarget, "redact_text"};
    std::vector<ByteRange> removed;
    const CowText stripped = strip_ansi_cow(raw, removed);
    if (removed.empty()) return rules.redact(raw).into_string();
    const TextForm escaped = escaped_form(raw, removed);
    std::optional<TextForm> finals = escape_finals_form(raw, removed);
    if (finals) finals->derive_from(escaped);
    return redact_in_forms(rules, stripped.view(), {&escaped, finals ? &*finals : nullptr}).into_string();
}

namespace {

// Whether the rules find a secret in `raw` as it stands or with only the last letters of its
// cut-short escapes kept (escape_finals_form), given `removed`, what strip_ansi removes from it.
bool escaped_forms_hold_secret(const RedactionRules& rules, std::string_view raw,
                               const std::vector<ByteRange>& removed) {
    if (rules.changes(raw)) return true;
    const std::optional<TextForm> finals = escape_finals_form(raw, removed);
    return finals && rules.changes(finals->text());
}

}  // namespace

bool holds_secret(const RedactionRules* rules, std::string_view raw_text) {
    if (rules == nullptr) return false;
    // Lines known to hold none of the rules' words, nor any escape, hold no secret.
    if (rules->user_rule_count() == 0 && KnownRuleWords::clear(raw_text)) return false;
    std::vector<ByteRange> removed;
    const CowText stripped = strip_ansi_cow(raw_text, removed);
    if (removed.empty()) {
        // A line that strip_ansi keeps and that holds no piece of the rules' words is told by one
        // quick look for the pieces, without the rules' own searches.
        if (rules->user_rule_count() == 0 && !contains(raw_text, '\x1b') && RuleWordPieces(raw_text).none()) {
            return false;
        }
        return rules->changes(raw_text);
    }
    return rules->changes(stripped.view()) || escaped_forms_hold_secret(*rules, raw_text, removed);
}

bool escapes_hide_secret(const RedactionRules& rules, std::string_view raw) {
    std::vector<ByteRange> removed;
    strip_ansi_cow(raw, removed);
    return !removed.empty() && escaped_forms_hold_secret(rules, raw, removed);
}

}  // namespace brevora
