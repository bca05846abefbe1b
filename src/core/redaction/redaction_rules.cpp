#include "core/redaction/redaction_rules.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "core/plugin_config_loader/config_files.hpp"
#include "core/plugin_config_loader/watched_file.hpp"
#include "core/redaction/assignment_windows.hpp"
#include "core/redaction/private_key_lines.hpp"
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
    R"re((?i)((?:["']?)authorization(?:["']?)\s*:\s*["']?bearer\s+)([A-Za-z0-9._~+/=-]{8,}))re",
    "invalid bearer-token regex"};
constinit const LazyRegex kJwtRule{R"re(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\b)re",
                                   "invalid JWT regex"};
constinit const LazyRegex kDbCredentialRule{
    R"re((?i)\b((?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|redis|mssql)://)[^@\s/]+@)re",
    "invalid connection-URI regex"};
constinit const LazyRegex kLlmApiKeyRule{
    R"re((?im)((?:["']?)(?:openai|deepseek|anthropic|gemini|google|azure[_-]?openai|groq|mistral|cohere|huggingface|openrouter|xai|replicate)[_-]?(?:api[_-]?key|token)(?:["']?)\s*[:=]\s*["']?)([A-Za-z0-9_-][^\s,"'}\]]*))re",
    "invalid LLM API-key assignment regex"};
constinit const LazyRegex kSecretAssignmentRule{
    R"re((?im)((?:["']?)(?:[A-Za-z_][A-Za-z0-9_.-]*)?(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)[A-Za-z0-9_.-]*(?:["']?)\s*[:=]\s*["']?)([A-Za-z0-9_-][^\s,"'}\]]*))re",
    "invalid generic secret-assignment regex"};
constinit const LazyRegex kSecretFlagRule{
    R"re((?i)(--(?:api[_-]?key|token|secret|password|client[_-]?secret|private[_-]?key)(?:=|\s+))([A-Za-z0-9_-][^\s]+))re",
    "invalid secret-flag regex"};

using RuleMask = std::uint16_t;

struct BuiltinRule {
    const LazyRegex* pattern;
    std::string_view replacement;  // "${1}" is the match's first group
    CowText (*then)(std::string_view) = nullptr;  // applied to the text the pattern left
};

constexpr std::array<BuiltinRule, 10> kBuiltinRules{{
    {&kPrivateKeyRule, "[PK]", &redact_unended_private_keys},
    {&kAwsSecretKeyRule, "${1}[AWSKEY]"},
    {&kAwsAccessKeyIdRule, "[AWSID]"},
    {&kGithubTokenRule, "[GHTOK]"},
    {&kBearerTokenRule, "${1}[BEARER]"},
    {&kJwtRule, "[JWT]"},
    {&kDbCredentialRule, "${1}[DBCRED]@"},
    {&kLlmApiKeyRule, "${1}[LLMKEY]"},
    {&kSecretAssignmentRule, "${1}[SEC]"},
    {&kSecretFlagRule, "${1}[SEC]"},
}};

constexpr RuleMask rule_bit(std::size_t index) { return static_cast<RuleMask>(1u << index); }
constexpr RuleMask kAllRules = static_cast<RuleMask>((1u << kBuiltinRules.size()) - 1);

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
constexpr RuleMask kAssignmentRule = rule_bit(8);
constexpr RuleMask kProviderKeyRule = rule_bit(7);
constexpr RuleMask kCaseFoldingRules =
    rule_bit(1) | rule_bit(4) | rule_bit(6) | rule_bit(7) | rule_bit(8) | rule_bit(9);
constexpr std::array<RuleLiteral, 43> kRuleLiterals{{
    {"private key", rule_bit(0), kAssignmentRule},
    {"secret", 0, kAssignmentRule},
    {"secret_key", rule_bit(1), kAssignmentRule},
    {"secret_access_key", rule_bit(1), kAssignmentRule},
    {"akia", rule_bit(2)},
    {"asia", rule_bit(2)},
    {"ghp_", rule_bit(3)},
    {"gho_", rule_bit(3)},
    {"ghu_", rule_bit(3)},
    {"ghs_", rule_bit(3)},
    {"ghr_", rule_bit(3)},
    {"bearer", rule_bit(4)},
    {"eyj", rule_bit(5)},
    {"postgres://", rule_bit(6)},
    {"postgresql://", rule_bit(6)},
    {"mysql://", rule_bit(6)},
    {"mongodb://", rule_bit(6)},
    {"mongodb+srv://", rule_bit(6)},
    {"redis://", rule_bit(6)},
    {"mssql://", rule_bit(6)},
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
    {"--api", rule_bit(9)},
    {"--token", rule_bit(9)},
    {"--secret", rule_bit(9)},
    {"--password", rule_bit(9)},
    {"--client", rule_bit(9)},
    {"--private", rule_bit(9)},
    {"\u017F", kCaseFoldingRules, 0, 0, true},
    {"\u212A", kCaseFoldingRules, 0, 0, true},
}};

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

// The fixed parts alone: without one of them (and without custom rules) redaction changes nothing.
constexpr auto kRuleLiteralTexts = [] {
    std::array<std::string_view, kRuleLiterals.size()> texts{};
    for (std::size_t i = 0; i < kRuleLiterals.size(); ++i) texts[i] = kRuleLiterals[i].literal;
    return texts;
}();

LiteralMatcher build_literal_scanner() {
    std::vector<std::string_view> literals(kRuleLiteralTexts.begin(), kRuleLiteralTexts.end());
    return LiteralMatcher(literals, LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}

constinit const Lazy<const LiteralMatcher> kLiteralScanner{&build_literal_scanner};

// The built-in rules whose fixed parts occur in `text`, and the windows that hold every match
// of the assignment rule when it may match.
struct RulePlan {
    explicit RulePlan(std::string_view text) : assignments(text) {}

    RuleMask mask = 0;
    AssignmentWindows assignments;
    bool folding = false;  // the text holds a letter outside ASCII that folds to an ASCII one

    // Whether the windows hold every match of the assignment rule, so that it runs on them alone.
    bool windows_suffice() const { return !folding && assignments.complete(); }
};

// Takes the literal `pattern` that ends at `end` into the plan. Kept out of the scan's loop,
// which most bytes pass through without a literal.
[[gnu::noinline]] void take_occurrence(std::string_view text, std::size_t pattern, std::size_t end, RulePlan& plan) {
    const RuleLiteral& literal = kRuleLiterals[pattern];
    plan.mask |= literal.rules;
    plan.folding |= literal.folds;
    // Every key word is looked at, so that the windows cover all of them.
    if (literal.assigned_rules != 0 && plan.assignments.may_follow(end)) plan.mask |= literal.assigned_rules;
    if ((plan.mask & literal.named_key_rules) != literal.named_key_rules && may_follow_with_key_name(text, end)) {
        plan.mask |= literal.named_key_rules;
    }
}

// Found in one pass that sees every occurrence of every literal, overlapping ones included.
void plan_rules(std::string_view text, RulePlan& plan) {
    kLiteralScanner->for_each_occurrence(
        text, [&](std::size_t pattern, std::size_t end) { take_occurrence(text, pattern, end, plan); });
}

// The schemes of the connection-URI rule.
constexpr std::array<std::string_view, 7> kCredentialSchemes{"postgres", "postgresql", "mysql", "mongodb",
                                                             "mongodb+srv", "redis", "mssql"};
constexpr std::size_t kLongestCredentialScheme = 11;

// Whether "://" follows one of those schemes somewhere in `text`, in any case; a letter outside
// ASCII right before it may fold to one of their letters (taking two bytes for one).
bool holds_credential_scheme(std::string_view text) {
    constexpr std::string_view kSeparator = "://";
    for (std::size_t at = text.find(kSeparator); at != std::string_view::npos; at = text.find(kSeparator, at + 1)) {
        const std::size_t from = at > 2 * kLongestCredentialScheme ? at - 2 * kLongestCredentialScheme : 0;
        const std::string_view before = text.substr(from, at - from);
        for (const std::string_view scheme : kCredentialSchemes) {
            const bool ends_with_scheme =
                before.size() >= scheme.size() && eq_ignore_ascii_case(before.substr(before.size() - scheme.size()), scheme);
            if (ends_with_scheme) return true;
        }
        if (std::any_of(before.begin(), before.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            return true;
        }
    }
    return false;
}

// Replaces `current` by `next` when a rule rewrote it.
void take_if_rewritten(CowText& current, CowText next) {
    if (next.is_owned()) current = std::move(next);
}

// `text` with every match of `rule` replaced, searched for in `windows` alone: the caller knows
// that every match lies inside one of them. The assignment rule has no assertion that looks past
// the ends of its match, so a window finds what a search of the whole text finds there.
CowText replace_in_windows(const BuiltinRule& rule, std::string_view text, const std::vector<TextWindow>& windows) {
    std::string out;
    std::size_t copied = 0;
    bool rewritten = false;
    for (const TextWindow& window : windows) {
        const std::string_view part = text.substr(window.from, window.to - window.from);
        const CowText replaced = rule.pattern->get().replace_all(part, rule.replacement);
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

// The assignment rule runs on the windows of the plan while no earlier rule has rewritten the
// text they were found in.
CowText apply_rule(std::size_t index, const CowText& current, const RulePlan& plan) {
    const BuiltinRule& rule = kBuiltinRules[index];
    if (rule_bit(index) == kAssignmentRule && !current.is_owned() && plan.windows_suffice()) {
        return replace_in_windows(rule, current.view(), plan.assignments.windows());
    }
    return rule.pattern->get().replace_all(current.view(), rule.replacement);
}

CowText apply_builtin_rules(std::string_view text) {
    CowText current = CowText::borrowed(text);
    RulePlan plan(text);
    plan_rules(text, plan);
    if (plan.mask == 0) return current;
    for (std::size_t i = 0; i < kBuiltinRules.size(); ++i) {
        if ((plan.mask & rule_bit(i)) == 0) continue;
        const BuiltinRule& rule = kBuiltinRules[i];
        take_if_rewritten(current, apply_rule(i, current, plan));
        if (rule.then != nullptr) take_if_rewritten(current, rule.then(current.view()));
    }
    return current;
}

CowText apply_user_rules(const UserRedactionRules& user, CowText current) {
    for (const Regex& rule : user.rules) {
        take_if_rewritten(current, rule.replace_all_with(current.view(), [&](const Captures& caps, std::string& out) {
            const std::string_view match = caps.text();
            if (!user.allowlist.empty() && user.allowlist.contains(match)) {
                out.append(match);
            } else {
                out.append(kUserRuleMarker);
            }
        }));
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

CowText RedactionRules::redact_anew(std::string_view text) const {
    CowText current = apply_builtin_rules(text);
    if (user_->rules.empty()) return current;
    return apply_user_rules(*user_, std::move(current));
}

const RedactionMemo::Entry* RedactionRules::remembered(std::string_view text) const {
    RedactionMemo* memo = RedactionMemo::for_text(text);
    if (memo == nullptr) return nullptr;
    if (const RedactionMemo::Entry* entry = memo->find(user_->serial.value, text)) return entry;
    return &memo->keep(user_->serial.value, text, redact_anew(text));
}

CowText RedactionRules::redact(std::string_view text) const {
    const RedactionMemo::Entry* entry = remembered(text);
    if (entry == nullptr) return redact_anew(text);
    return entry->owned ? CowText::owned(entry->redacted) : CowText::borrowed(text);
}

bool RedactionRules::may_change_relaid(std::string_view text) const {
    return !user_->rules.empty() || text.find('\\') != std::string_view::npos ||
           text.find("&#") != std::string_view::npos || kLiteralScanner->is_match(text);
}

bool RedactionRules::may_change_decoded(std::string_view text) const {
    return !user_->rules.empty() || text.find('\\') != std::string_view::npos ||
           text.find('&') != std::string_view::npos || holds_credential_scheme(text);
}

ClaimLiterals RedactionRules::literals() const {
    if (!user_->rules.empty()) return ClaimLiterals::always_asked();
    return ClaimLiterals::any_case_blind(kRuleLiteralTexts);
}

bool RedactionRules::changes(std::string_view text) const {
    if (const RedactionMemo::Entry* entry = remembered(text)) return entry->differs;
    const CowText redacted = redact_anew(text);
    return redacted.is_owned() && redacted.view() != text;
}

std::string redact_text(const RedactionRules& rules, std::string_view text) {
    DiagSpan span{kTarget, "redact_text"};
    return rules.redact(text).into_string();
}

bool holds_secret(const RedactionRules* rules, std::string_view raw_text) {
    if (rules == nullptr) return false;
    if (rules->changes(raw_text)) return true;
    const CowText stripped = strip_ansi_cow(raw_text);
    return stripped.is_owned() && rules->changes(stripped.view());
}

}  // namespace brevora
