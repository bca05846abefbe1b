#include "core/content_analyzer/content_analyzer.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/content_classifier/category_words.hpp"
#include "core/content_classifier/features.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {
namespace {

constexpr std::string_view kTarget = "brevora::core::content_analyzer::methods";

constexpr std::size_t kDotnetRuleLines = 10;
constexpr std::size_t kCargoRuleLines = 12;
constexpr std::size_t kTomlIniLines = 40;

constexpr std::string_view kTomlIni[] = {"toml_ini"};

// Calls `visit` with each of the first `limit` lines, as a terminal shows it (its last state when
// carriage returns rewrite it, as a progress display's line before a message) and leading white
// space removed, until it returns true; returns whether it did.
template <class Visit>
bool any_leading_line(std::string_view text, std::size_t limit, Visit visit) {
    std::size_t seen = 0;
    for (const std::string_view line : lines(text)) {
        if (seen++ == limit) break;
        if (visit(trim_start(terminal_line_state(line)))) return true;
    }
    return false;
}

bool is_dotnet_rule_line(std::string_view line) {
    return line.starts_with("dotnet test ") ||
           (line.starts_with("Test run for ") && line.find(".dll") != std::string_view::npos);
}

bool is_cargo_rule_line(std::string_view line) {
    return line.starts_with("error[E") && line.find("]:") != std::string_view::npos;
}

constexpr bool is_key_char(char c) noexcept {
    return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_';
}

bool is_section_header(std::string_view line) {
    const std::string_view rest = line.substr(1);
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 0) return false;
    const std::string_view name = rest.substr(0, close);
    const std::string_view after = trim_start(rest.substr(close + 1));
    return (after.empty() || after.front() == '#') && std::all_of(name.begin(), name.end(), is_key_char);
}

// Every character before the first "=" is a key character or white space.
bool is_key_line(std::string_view line) {
    if (!is_key_char(line.front())) return false;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, equals);
    for (std::size_t i = 0; i < key.size();) {
        if (is_key_char(key[i])) {
            ++i;
            continue;
        }
        const std::size_t space = white_space_length_at(key, i);
        if (space == 0) return false;
        i += space;
    }
    return true;
}

// The classifier's category when it is sure enough and not generic_text.
std::optional<ContentCategory> classified_category(std::string_view text, ClassificationMemo* memo) {
    const Classification result = memo != nullptr ? memo->classify(text) : classifier().classify(text);
    if (result.probability < kMinClassifierProbability || result.category == ContentCategory::generic_text) {
        return std::nullopt;
    }
    return result.category;
}

}  // namespace

// One walk over the leading lines serves both rules: a dotnet line among the first
// kDotnetRuleLines wins over a cargo line among the first kCargoRuleLines, wherever that stands.
std::optional<ContentCategory> rule_based_category(std::string_view text) {
    DiagSpan span{kTarget, "rule_based_category", DiagLevel::Trace};
    static_assert(kCargoRuleLines >= kDotnetRuleLines);
    std::optional<ContentCategory> found;
    std::size_t seen = 0;
    any_leading_line(text, kCargoRuleLines, [&](std::string_view line) {
        if (seen++ < kDotnetRuleLines && is_dotnet_rule_line(line)) {
            found = ContentCategory::dotnet;
            return true;
        }
        if (!found && is_cargo_rule_line(line)) found = ContentCategory::cargo;
        // A cargo line settles the answer once no line left may be a dotnet one.
        return found && seen >= kDotnetRuleLines;
    });
    return found;
}

bool looks_like_toml_ini(std::string_view text) {
    DiagSpan span{kTarget, "looks_like_toml_ini", DiagLevel::Trace};
    std::size_t headers = 0;
    std::size_t keys = 0;
    any_leading_line(text, kTomlIniLines, [&](std::string_view line) {
        if (line.empty() || line.front() == ';' || line.front() == '#') return false;
        if (line.front() == '[' && is_section_header(line)) {
            ++headers;
        } else if (is_key_line(line)) {
            ++keys;
        }
        return false;
    });
    return keys >= 3 || (headers >= 1 && keys >= 1);
}

std::optional<ContentCategory> document_category(std::string_view text, ClassificationMemo* memo) {
    DiagSpan span{kTarget, "document_category", DiagLevel::Trace};
    if (const std::optional<ContentCategory> ruled = rule_based_category(text)) return ruled;
    return classified_category(text, memo);
}

std::optional<ContentCategory> document_skin(std::string_view text, ClassificationMemo* memo) {
    DiagSpan span{kTarget, "document_skin", DiagLevel::Trace};
    // The rules name no envelope, and the classifier none for a text without a word that an
    // envelope's category weighs; while BV_CC_DBG is set the text is classified all the same,
    // so that it writes its lines.
    if (!envelope_category_words().may_be_named(text) && std::getenv("BV_CC_DBG") == nullptr) return std::nullopt;
    const std::optional<ContentCategory> category = document_category(text, memo);
    if (category == ContentCategory::syslog || category == ContentCategory::ci_log ||
        category == ContentCategory::cloud_log) {
        return category;
    }
    return std::nullopt;
}

bool may_be_slice_candidate(std::string_view name) noexcept {
    return name == kTomlIni[0] || is_category_plugin(name);
}

std::span<const std::string_view> candidate_plugins_for_slice(const Slice& slice, ClassificationMemo* memo) {
    DiagSpan span{kTarget, "candidate_plugins_for_slice", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    if (looks_like_toml_ini(text)) return kTomlIni;
    DiagSpan fallback{kTarget, "bayesian_fallback", DiagLevel::Trace};
    std::optional<ContentCategory> category = rule_based_category(text);
    if (!category) category = classified_category(text, memo);
    return category ? category_plugins(*category) : std::span<const std::string_view>{};
}

}  // namespace brevora
