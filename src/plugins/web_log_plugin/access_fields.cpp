#include "plugins/web_log_plugin/access_fields.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/log_fields_common/log_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";

// Whether `word` (lower case) stands at `start` of `line` when ASCII case and double quotes are
// ignored, its first letter being there: the words a CSV cell holds once its quotes are gone.
bool word_at_ignoring_quotes(std::string_view line, std::size_t start, std::string_view word) {
    std::size_t k = 0;
    for (std::size_t j = start; j < line.size() && k < word.size(); ++j) {
        if (line[j] == '"') continue;
        if (to_ascii_lower(line[j]) != word[k]) break;
        ++k;
    }
    return k == word.size();
}

// The words of a CSV header's column names, in any ASCII case, one bit each.
constexpr unsigned kHeaderMessage = 1;
constexpr unsigned kHeaderStatus = 2;
constexpr unsigned kHeaderMethodOrRequest = 4;

// The words among "message", "status", "method" and "request" that the line holds when its double
// quotes are gone, one pass finding the places of their first letters: a byte with bit 0x20 set is
// "m", "s" or "r" only where the letter stands in either case.
unsigned header_words_ignoring_quotes(std::string_view line) {
    unsigned found = 0;
    const auto take = [&](std::size_t at) {
        switch (line[at] | 0x20) {
            case 'm':
                if (word_at_ignoring_quotes(line, at, "message")) found |= kHeaderMessage;
                if (word_at_ignoring_quotes(line, at, "method")) found |= kHeaderMethodOrRequest;
                break;
            case 's':
                if (word_at_ignoring_quotes(line, at, "status")) found |= kHeaderStatus;
                break;
            case 'r':
                if (word_at_ignoring_quotes(line, at, "request")) found |= kHeaderMethodOrRequest;
                break;
            default: break;
        }
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i lower = _mm_set1_epi8(0x20);
    for (; at + 16 <= line.size(); at += 16) {
        const __m128i folded = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at)), lower);
        const __m128i firsts = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('m')),
                                            _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('s')),
                                                         _mm_cmpeq_epi8(folded, _mm_set1_epi8('r'))));
        for (auto marks = static_cast<unsigned>(_mm_movemask_epi8(firsts)); marks != 0; marks &= marks - 1) {
            take(at + static_cast<std::size_t>(std::countr_zero(marks)));
        }
    }
#endif
    for (; at < line.size(); ++at) take(at);
    return found;
}

// Whether some name contains `part`.
bool any_contains(const CsvHeader& names, std::string_view part) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return contains(name, part); });
}

bool names_header_columns(const CsvHeader& names) {
    return any_contains(names, "message") ||
           (any_contains(names, "status") && (any_contains(names, "method") || any_contains(names, "request")));
}

std::string_view trim_quotes(std::string_view text) { return trim_any(trim(text), "\""); }

// The first "T" right after a digit: the separator of an ISO date and time. A "T" of a word
// ("UTC", "Tue") separates nothing, so " UTC" can still be removed from "... 03:04:05 UTC".
std::size_t find_date_time_separator(std::string_view time) {
    for (std::size_t tee = time.find('T'); tee != std::string_view::npos; tee = time.find('T', tee + 1)) {
        if (tee > 0 && is_ascii_digit(time[tee - 1])) return tee;
    }
    return std::string_view::npos;
}

// The zones compact_time removes, in its order.
constexpr std::array<std::string_view, 3> kZones = {" +0000", " +0800", " UTC"};

// The time of day of an ISO time: what follows its date-time "T" up to "+", "." or "Z"; none
// when there is no such "T" or nothing follows it.
std::optional<std::string_view> iso_time_of_day(std::string_view time) {
    const std::size_t tee = find_date_time_separator(time);
    if (tee == std::string_view::npos) return std::nullopt;
    const std::string_view rest = time.substr(tee + 1);
    const std::string_view hms = rest.substr(0, rest.find_first_of("+.Z"));
    if (hms.empty()) return std::nullopt;
    return hms;
}

LiteralMatcher word_in_any_case(std::string_view word) {
    return LiteralMatcher({word}, LiteralMatcherOptions{.ascii_case_insensitive = true});
}

constinit const Lazy<LiteralMatcher> kTimestampWord{[] { return word_in_any_case("timestamp"); }};
constinit const Lazy<LiteralMatcher> kMessageWord{[] { return word_in_any_case("message"); }};

}  // namespace

std::optional<CsvHeader> csv_header(std::string_view line) {
    DiagSpan span{kTarget, "csv_header", DiagLevel::Trace};
    const std::string_view start = trim_start(line);
    if (start.starts_with('{') || start.starts_with('[') || !contains(line, ',')) return std::nullopt;
    // Cheap test on the raw line first: a column name is a piece of it once quotes are gone.
    const unsigned words = header_words_ignoring_quotes(line);
    if ((words & kHeaderMessage) == 0 && ((words & kHeaderStatus) == 0 || (words & kHeaderMethodOrRequest) == 0)) {
        return std::nullopt;
    }
    CsvHeader names = split_csv_line(line);
    for (std::string& name : names) make_ascii_lower(name);
    if (names.size() < 2 || !names_header_columns(names)) return std::nullopt;
    return names;
}

std::optional<W3cFields> w3c_header(std::string_view line) {
    DiagSpan span{kTarget, "w3c_header", DiagLevel::Trace};
    constexpr std::string_view kFields = "#Fields:";
    const std::string_view start = trim_start(line);
    if (!start.starts_with(kFields)) return std::nullopt;
    W3cFields names;
    for (std::string_view word : whitespace_words(start.substr(kFields.size()))) names.push_back(to_ascii_lower(word));
    const auto has = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    if (!has("cs-method") || !has("sc-status")) return std::nullopt;
    return names;
}

std::optional<std::string_view> csv_value(const CsvHeader& header, std::span<const std::string> cells,
                                          Aliases aliases) {
    DiagSpan span{kTarget, "csv_value", DiagLevel::Trace};
    const auto cell_at = [&](std::size_t column) -> std::optional<std::string_view> {
        if (column >= cells.size()) return std::nullopt;
        return std::string_view(cells[column]);
    };
    for (std::string_view alias : aliases) {
        const auto column = std::find(header.begin(), header.end(), alias);
        if (column != header.end()) return cell_at(static_cast<std::size_t>(column - header.begin()));
    }
    for (std::string_view alias : aliases) {
        const auto column = std::find_if(header.begin(), header.end(),
                                         [&](const std::string& name) { return contains(name, alias); });
        if (column != header.end()) return cell_at(static_cast<std::size_t>(column - header.begin()));
    }
    return std::nullopt;
}

std::optional<std::string_view> w3c_value(const W3cFields& fields, std::span<const std::string_view> values,
                                          Aliases aliases) {
    DiagSpan span{kTarget, "w3c_value", DiagLevel::Trace};
    for (std::string_view alias : aliases) {
        const auto field = std::find(fields.begin(), fields.end(), alias);
        if (field == fields.end()) continue;
        const auto position = static_cast<std::size_t>(field - fields.begin());
        if (position >= values.size()) return std::nullopt;
        return values[position];
    }
    return std::nullopt;
}

std::optional<std::string_view> json_string(const JsonValue& value, Aliases path) {
    DiagSpan span{kTarget, "json_string", DiagLevel::Trace};
    const JsonValue* node = &value;
    for (std::string_view key : path) {
        node = node->find(key);
        if (node == nullptr) return std::nullopt;
    }
    return node->as_str();
}

std::optional<std::string> json_status(const JsonValue& value, std::string_view key) {
    DiagSpan span{kTarget, "json_status", DiagLevel::Trace};
    const JsonValue* member = value.find(key);
    if (member == nullptr) return std::nullopt;
    if (member->is_string()) return member->as_string();
    if (const std::optional<std::int64_t> integer = member->as_i64()) return std::to_string(*integer);
    return std::nullopt;
}

std::string compact_time(std::string_view text) {
    DiagSpan span{kTarget, "compact_time", DiagLevel::Trace};
    const std::string_view t = trim_quotes(text);
    if (const std::optional<std::string_view> hms = iso_time_of_day(t)) {
        const std::size_t tee = static_cast<std::size_t>(hms->data() - t.data()) - 1;
        std::string out;
        out.reserve(tee + 1 + hms->size());
        out.append(t.substr(0, tee)).append(1, ' ').append(*hms);
        return out;
    }
    std::string out(t);
    for (std::string_view zone : kZones) {
        if (contains(out, zone)) out = replace_all_literal(out, zone, "");
    }
    return out;
}

std::optional<std::string_view> compact_time_in_place(std::string_view text) {
    const std::string_view t = trim_quotes(text);
    if (iso_time_of_day(t)) return std::nullopt;
    std::optional<std::string_view> last_zone;
    for (std::string_view zone : kZones) {
        const std::size_t at = t.find(zone);
        if (at == std::string_view::npos) continue;
        // A second zone anywhere, or one that does not end the text, needs a copy.
        if (last_zone || at + zone.size() != t.size()) return std::nullopt;
        last_zone = zone;
    }
    return last_zone ? t.substr(0, t.size() - last_zone->size()) : t;
}

std::string compact_w3c_text(std::string_view text) {
    DiagSpan span{kTarget, "compact_w3c_text", DiagLevel::Trace};
    constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEscapes{{
        {"%20", " "}, {"%2F", "/"}, {"%3A", ":"}, {"%3F", "?"}, {"%3D", "="}, {"+", " "},
    }};
    std::string out(text);
    for (const auto& [escape, plain] : kEscapes) {
        if (contains(out, escape)) out = replace_all_literal(out, escape, plain);
    }
    return out;
}

std::optional<std::uint64_t> parse_duration_ms(std::string_view text) {
    DiagSpan span{kTarget, "parse_duration_ms", DiagLevel::Trace};
    std::string_view t = trim_quotes(text);
    if (t.empty() || t == "-") return std::nullopt;
    if (t.back() == 's') t.remove_suffix(1);
    const std::optional<double> seconds = parse_f64(t);
    if (!seconds) return std::nullopt;
    const double ms = std::round(*seconds * 1000.0);
    // 2^64: the first double beyond the range (the maximum itself is not a double).
    constexpr double kBeyondRange = 18446744073709551616.0;
    if (std::isnan(ms) || ms <= 0.0) return 0;
    if (ms >= kBeyondRange) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

bool is_cloudwatch_table_noise(std::string_view line) {
    DiagSpan span{kTarget, "is_cloudwatch_table_noise", DiagLevel::Trace};
    const std::string_view t = trim(line);
    if (t.empty() || t.find_first_not_of("-+") == std::string_view::npos || t.starts_with("|---")) return true;
    // Only a row between "|" borders is a header row; a data row or JSON line that merely
    // holds a "|" and the two words is a record.
    return t.starts_with('|') && t.ends_with('|') && kTimestampWord->is_match(t) && kMessageWord->is_match(t);
}

std::string_view path_from_url(std::string_view text) {
    DiagSpan span{kTarget, "path_from_url", DiagLevel::Trace};
    const std::string_view t = trim(text);
    std::string_view rest;
    if (t.starts_with("http://")) {
        rest = t.substr(7);
    } else if (t.starts_with("https://")) {
        rest = t.substr(8);
    } else {
        return t;
    }
    const std::size_t slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
}

std::string_view status_reason(std::string_view status) {
    DiagSpan span{kTarget, "status_reason", DiagLevel::Trace};
    constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kReasons{{
        {"200", "OK"},
        {"201", "Created"},
        {"204", "No Content"},
        {"301", "Moved Permanently"},
        {"302", "Found"},
        {"400", "Bad Request"},
        {"401", "Unauthorized"},
        {"403", "Forbidden"},
        {"404", "Not Found"},
        {"408", "Request Timeout"},
        {"429", "Too Many Requests"},
        {"500", "Internal Server Error"},
        {"502", "Bad Gateway"},
        {"503", "Service Unavailable"},
        {"504", "Gateway Timeout"},
    }};
    for (const auto& [code, reason] : kReasons) {
        if (code == status) return reason;
    }
    return {};
}

}  // namespace brevora
