#include "plugins/sql_plugin/sql_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/utils/keyword_table.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kStatement{R"((?i)\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE)\b)"};
constinit const LazyRegex kKeyword{
    R"((?i)\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|REPLACE|FROM|WHERE|JOIN|GROUP\s+BY|ORDER\s+BY|HAVING|LIMIT|OFFSET|UNION|ALL|EXISTS|IN|BETWEEN|LIKE|IS\s+NULL|IS\s+NOT\s+NULL)\b)"};
constinit const LazyRegex kValues{R"((?i)(VALUES\s*)\((?P<vals>.*)\))"};
constinit const LazyRegex kStringLiteral{R"('(?:''|[^'])*')"};
constinit const LazyRegex kNumber{R"(\b\d+(\.\d+)?\b)"};
constinit const LazyRegex kInteger{R"(\b\d+\b)"};
constinit const LazyRegex kQuoted{R"('.*?')"};

// The statement words as the case-blind pattern finds them: ASCII letters in either case, and
// the long s that folds to "s" in SELECT and INSERT.
const Lazy<KeywordTable> g_statement_words{[] {
    return KeywordTable({{"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "TRUNCATE", "MERGE",
                          "REPLACE", "\xC5\xBF" "ELECT", "IN\xC5\xBF" "ERT"}},
                        KeywordCase::AsciiInsensitive);
}};

constexpr float kDensityPerKeyword = 15.0f;
constexpr float kMaxDensity = 0.95f;
constexpr float kSingleKeywordDensity = 0.25f;
constexpr float kMinConfidence = 0.4f;
constexpr std::size_t kMinLiteralTextLength = 51;

constexpr std::string_view kNoteOpen = "(... ";
constexpr std::string_view kNoteClose = " bytes truncated ...)";

float keyword_density(std::size_t keywords, std::size_t length) {
    return std::min(kDensityPerKeyword * static_cast<float>(keywords) / static_cast<float>(length), kMaxDensity);
}

// The keyword matches of the text, counted until the density reaches its cap.
std::size_t count_keywords(std::string_view text) {
    std::size_t count = 0;
    for ([[maybe_unused]] const RegexMatch& match : kKeyword->find_iter(text)) {
        if (keyword_density(++count, text.size()) >= kMaxDensity) break;
    }
    return count;
}

// Every value list longer than `max_len` bytes replaced by its size note.
CowText truncate_value_lists(std::string_view text, std::size_t max_len) {
    return kValues->replace_all_with(text, [max_len](const Captures& caps, std::string& out) {
        const std::string_view values = *caps.name("vals");
        if (values.size() <= max_len) {
            out += caps.text();
            return;
        }
        out += *caps.get(1);
        fmt::format_to(std::back_inserter(out), "{}{}{}", kNoteOpen, values.size(), kNoteClose);
    });
}

// Whether the number match stands between the brackets of a size note.
bool is_size_note_number(std::string_view text, const Captures& number) {
    return text.substr(0, number.start()).ends_with(kNoteOpen) && text.substr(number.end()).starts_with(kNoteClose);
}

std::string mask_literals_and_numbers(std::string_view text) {
    const CowText literals = kStringLiteral->replace_all_literal(text, "'?'");
    const std::string_view masked = literals.view();
    return std::move(kNumber->replace_all_with(masked, [masked](const Captures& caps, std::string& out) {
        if (is_size_note_number(masked, caps)) {
            out += caps.text();
        } else {
            out += '?';
        }
    })).into_string();
}

}  // namespace

std::type_index SqlPlugin::type_id() const { return typeid(SqlPlugin); }

std::pair<bool, float> SqlPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    if (text.size() < min_length || !g_statement_words->contains_any(text) || !kStatement->is_match(text)) {
        return {false, 0.0f};
    }
    const std::size_t keywords = count_keywords(text);
    if (keywords == 0) return {false, 0.0f};
    const float density = keyword_density(keywords, text.size());
    return {keywords >= 2 || density > kSingleKeywordDensity, std::max(density, kMinConfidence)};
}

PluginOutput SqlPlugin::compress(const Slice& slice, PluginCallContext&) const {
    const std::string_view input = slice.text.view();
    const CowText truncated =
        contains(to_unicode_upper(input), "INSERT") ? truncate_value_lists(input, max_values_len) : CowText::borrowed(input);
    const std::string_view text = truncated.view();
    std::string result = replace_literals && text.size() >= kMinLiteralTextLength ? mask_literals_and_numbers(text)
                                                                                    : std::string(text);
    return single_text_output(std::move(result), kSqlPluginName);
}

PluginOutput SqlPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string SqlPlugin::normalize(std::string_view text) const {
    const CowText digits = kInteger->replace_all_literal(text, "?");
    return std::move(kQuoted->replace_all_literal(digits.view(), "'?'")).into_string();
}

}  // namespace brevora
