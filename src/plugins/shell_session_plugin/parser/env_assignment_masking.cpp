/*
 * Splits a NAME=value line, decides whether its value has to be hidden and writes the replacement
 * text. The parsed assignment only views the caller's line, so that line must outlive it.
 * masked_env_assignment redacts whatever it is given, so should_mask_env_value has to be asked
 * first.
 */
#include "plugins/shell_session_plugin/parser/env_assignment_masking.hpp"

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::size_t kShortSensitiveValue = 10;
constexpr std::size_t kLongPlainValue = 30;
// Values up to this length are masked whole: four characters of them would show too much.
constexpr std::size_t kFullyMaskedValue = 16;
constexpr std::size_t kShownCharacters = 4;
constexpr std::string_view kRedacted = "[REDACTED]";

constexpr LiteralMatcherOptions kAnyCase{LiteralMatchKind::Standard, true};
const Lazy<LiteralMatcher> g_sensitive_words{
    [] { return LiteralMatcher({"secret", "key", "token", "pass", "auth", "cert"}, kAnyCase); }};
// Consulted only after g_sensitive_words has matched, so a word added here alone would have no
// effect.
const Lazy<LiteralMatcher> g_always_masked_words{[] { return LiteralMatcher({"secret", "token", "key"}, kAnyCase); }};

constexpr bool is_name_start(char c) noexcept { return is_ascii_alpha(c) || c == '_'; }
constexpr bool is_name_char(char c) noexcept { return is_ascii_alphanumeric(c) || c == '_'; }

bool is_path_value(std::string_view value) { return value.starts_with('/') || contains(value, ":\\"); }

}  // namespace

std::optional<EnvAssignment> parse_env_assignment(std::string_view line) {
    if (line.empty() || !is_name_start(line[0])) return std::nullopt;
    std::size_t end = 1;
    while (end < line.size() && is_name_char(line[end])) ++end;
    // The bounds test must come first, as a line like "PATH" ends without a "=". The name stops at
    // the first "=", so "A=b=c" has the value "b=c".
    if (end == line.size() || line[end] != '=') return std::nullopt;
    return EnvAssignment{line.substr(0, end), line.substr(end + 1)};
}

bool should_mask_env_value(const EnvAssignment& assignment) {
    const std::string_view value = assignment.value;
    if (g_sensitive_words->is_match(assignment.name)) {
        if (value.empty()) return false;
        // Length is tested before the path exemption: AUTH_DIR=/tmp (4 bytes) is masked,
        // AUTH_DIR=/etc/ssl/certs (14 bytes) is kept.
        if (value.size() <= kShortSensitiveValue || g_always_masked_words->is_match(assignment.name)) return true;
        return !is_path_value(value);
    }
    return value.size() > kLongPlainValue && !is_path_value(value);
}

std::string masked_env_assignment(const EnvAssignment& assignment) {
    std::string out(assignment.name);
    out += '=';
    if (assignment.value.size() > kFullyMaskedValue) out += take_chars(assignment.value, kShownCharacters);
    out += kRedacted;
    return out;
}

}  // namespace brevora
