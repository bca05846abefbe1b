/*
 * Turns cloud records into compact "$CL|" text, appended to the caller's string. The meta line
 * sums up the whole set and goes first; the records then pass in input order through one
 * CloudRecordLines, whose seen_ set drops repeats and so has to last for the whole text. Each
 * message is split into segments and its long values are shortened before the repeat key is made,
 * so records are compared in their shortened form. Times are shortened for the key too, which
 * makes records that differ only in a fraction of a second equal.
 */
#include "plugins/cloud_log_plugin/cloud_record_rendering.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/utils/keyword_table.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/log_fields_common/log_fields.hpp"

namespace brevora {

namespace {

constexpr std::size_t kMetaSources = 3;
constexpr std::size_t kValueChars = 360;
constexpr std::size_t kOfferListChars = 240;
constexpr std::size_t kOffers = 3;
// Bounds how many nested prefixes come off one message; a fourth would stay in the repeat key.
constexpr std::size_t kDedupePasses = 3;
constexpr std::string_view kPieceSeparator = " | ";

constexpr std::array<std::string_view, 5> kOfferKeys = {"examples", "samples", "example", "\u793a\u4f8b", "sample"};
constexpr std::array<std::string_view, 4> kErrorLevels = {"ERROR", "FATAL", "SEVERE", "CRITICAL"};

const Lazy<KeywordTable> g_error_signals{[] {
    return KeywordTable({{"error", "exception", "traceback", "fatal", "panic"}}, KeywordCase::AsciiInsensitive);
}};

// The set gives byte order and no repeats. An empty value sorts first and adds neither text nor
// comma, so "" and "a" join to "a".
std::string join(const std::set<std::string_view>& values) {
    std::string out;
    for (const std::string_view value : values) {
        if (!out.empty()) out += ',';
        out.append(value);
    }
    return out;
}

// The key must match an offer key exactly, case included. An offer key whose value holds no shop
// field falls back to plain shortening, with the tighter limit of 240 characters instead of 360.
std::string compact_structured_field_value(std::string_view key, std::string_view value) {
    if (std::find(kOfferKeys.begin(), kOfferKeys.end(), key) != kOfferKeys.end()) {
        if (std::optional<std::string> offers = compact_offer_examples(value)) return std::move(*offers);
        return compact_long_value(value, kOfferListChars);
    }
    return compact_long_value(value, kValueChars);
}

// A field of an offer that is set and says something.
bool is_told(std::string_view value) { return !value.empty() && value != "None" && value != "null"; }

// Missing position, shop and price become "-", so the three places stay filled; price_text is used
// only without a price_value. Position 1, shop A, price_value 9.5 and currency EUR give
// "pos1:A:9.5EUR".
std::string offer_text(std::string_view piece) {
    const auto field = [&](std::string_view key) { return extract_object_field(piece, key); };
    const std::string shop = field("shop").value_or("-");
    const std::string price = field("price_value").value_or(field("price_text").value_or("-"));
    const std::string eta = field("delivery_eta").value_or("");
    const std::string rating = field("rating").value_or("");
    std::string offer = fmt::format("pos{}:{}:{}{}", field("pos").value_or("-"), shop, price, field("currency").value_or(""));
    if (is_told(eta)) offer.append(" eta=").append(eta);
    if (is_told(rating)) offer.append(" rating=").append(rating);
    return offer;
}

}  // namespace

// Writes nothing for zero or one record, which peel_document relies on to see an empty envelope.
// The count covers every record given, including those later dropped as repeats.
void append_cloud_meta_line(std::string& out, std::span<const CloudRecord> records) {
    if (records.size() <= 1) return;
    std::set<std::string_view> providers;
    std::set<std::string_view> sources;
    for (const CloudRecord& record : records) {
        providers.insert(record.provider);
        if (record.source) sources.insert(*record.source);
    }
    // The first three sources in byte order, shortened: sources that shorten alike count once.
    std::set<std::string> short_sources;
    std::size_t used = 0;
    for (const std::string_view source : sources) {
        if (used++ == kMetaSources) break;
        short_sources.insert(compact_stream(source));
    }
    // These views point into short_sources, which has to stay alive until the line is formatted.
    const std::set<std::string_view> short_views(short_sources.begin(), short_sources.end());
    fmt::format_to(std::back_inserter(out), "$CL|META|providers={}|sources={}|records={}\n", join(providers),
                   join(short_views), records.size());
}

// The first record with a given key is written and later ones vanish. The key leaves out source
// and level, so the same message at the same shortened time from two sources gives one line,
// showing the first source.
void CloudRecordLines::append(std::string& out, const CloudRecord& record) {
    const std::string message = compact_cloud_record_message(record.message);
    const std::string time = compact_cloud_time(record.time);
    std::string key = time;
    key += '|';
    key.append(normalize_cloud_message_for_dedupe(message));
    if (!seen_.insert(std::move(key)).second) return;
    // A level, when present, decides alone: an "INFO" record whose message says "exception" gets
    // no "!". The words of the message count only when there is no level.
    const bool error = record.level ? is_error_level(*record.level) : contains_error_signal(message);
    if (error) out += '!';
    out += "$CL|REC|";
    if (!record.time.empty()) out.append("t=").append(time).append(1, '|');
    if (record.level) out.append("lvl=").append(*record.level).append(1, '|');
    if (record.source) out.append("src=").append(compact_stream(*record.source)).append(1, '|');
    out.append("msg=").append(trim_end(message)).append(1, '\n');
}

// Repeats are tracked within this one call, so two calls can write the same record twice.
void append_cloud_record_messages(std::string& out, std::span<const CloudRecord> records) {
    CloudRecordLines lines;
    for (const CloudRecord& record : records) lines.append(out, record);
}

void append_lines_with_newline(std::string& out, std::span<const std::string_view> lines) {
    for (const std::string_view line : lines) out.append(line).append(1, '\n');
}

// For example, "a=1 | b | c=2" gives the segments "a=1 / b" and "c=2", written as "a=1 / b | c=2".
// A joined piece becomes part of the value before it and shares that value's length limit.
std::string compact_cloud_record_message(std::string_view message) {
    // Pieces that hold "=" begin a segment; the others join the segment before them.
    std::vector<std::string> segments;
    for (std::size_t start = 0;;) {
        const std::size_t end = message.find(kPieceSeparator, start);
        const std::string_view piece =
            trim(message.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        // The first piece begins a segment even without "=", since there is none before it to
        // join; an empty message thus yields one empty segment and an empty result.
        if (segments.empty() || contains(piece, '=')) {
            segments.emplace_back(piece);
        } else {
            segments.back().append(" / ").append(piece);
        }
        if (end == std::string_view::npos) break;
        start = end + kPieceSeparator.size();
    }
    std::string out;
    for (const std::string& segment : segments) {
        if (!out.empty()) out.append(kPieceSeparator);
        const std::size_t equals = segment.find('=');
        // Only the first segment can lack "=", and it is copied at full length.
        if (equals == std::string::npos) {
            out.append(segment);
            continue;
        }
        const std::string_view key = std::string_view(segment).substr(0, equals);
        out.append(key).append(1, '=');
        // The split is at the first "=", so later ones stay in the value. The key is trimmed for
        // the lookup but written as it stood.
        out.append(compact_structured_field_value(trim(key), std::string_view(segment).substr(equals + 1)));
    }
    return out;
}

// Keeps the first three offers and drops the rest without a mark. None when no quoted shop key is
// present, which tells the caller to shorten the value as plain text.
std::optional<std::string> compact_offer_examples(std::string_view value) {
    const std::string_view v = trim(value);
    if (!contains(v, "'shop'") && !contains(v, "\"shop\"")) return std::nullopt;
    std::string out = "[";
    std::size_t offers = 0;
    for (std::size_t start = 0; offers < kOffers;) {
        // Each piece ends before its "},". The next start is at most the size of the text, so
        // substr stays in range even when "}," ends it.
        const std::size_t end = v.find("},", start);
        if (offers > 0) out += ';';
        out.append(offer_text(v.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        ++offers;
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    out += ']';
    return out;
}

// Used for the repeat key alone; the written line keeps its prefixes. The result views the
// argument, which must outlive it.
std::string_view normalize_cloud_message_for_dedupe(std::string_view message) {
    std::string_view s = trim(message);
    for (std::size_t pass = 0; pass < kDedupePasses; ++pass) {
        if (s.size() >= 7 && s.starts_with("[INFO] ")) {
            // Takes off level, time and id: "[INFO] T10:00:00Z req-1 done" becomes "done". A
            // second word without "T" or a third without "-" leaves the text to the next test.
            const SplitPieces<4> parts = split_at_most<4>(s, ' ');
            if (parts.size() == 4 && contains(parts[1], 'T') && contains(parts[2], '-')) {
                s = parts[3];
                continue;
            }
        }
        constexpr std::string_view kInfoMarker = "] INFO: ";
        // The marker may stand anywhere after the opening bracket: "[worker] INFO: done" and "[a]
        // x [b] INFO: done" both become "done".
        if (const std::size_t at = s.find(kInfoMarker); s.starts_with('[') && at != std::string_view::npos) {
            s = s.substr(at + kInfoMarker.size());
            continue;
        }
        break;
    }
    return s;
}

// Replaces "T" by a space and cuts the fraction, "Z" or "+" offset: "T10:00:00.123Z" after a day
// leaves that day, a space and "10:00:00". A "-" offset is kept, and a time without "T" is only
// trimmed.
std::string compact_cloud_time(std::string_view time) {
    const std::string_view t = trim(time);
    const std::size_t tee = t.find('T');
    if (tee == std::string_view::npos) return std::string(t);
    const std::string_view rest = t.substr(tee + 1);
    const std::string_view hms = rest.substr(0, rest.find_first_of("+.Z"));
    if (hms.empty()) return std::string(t);
    std::string out(t.substr(0, tee));
    out.append(1, ' ').append(hms);
    return out;
}

// The limit counts characters, not bytes, and the marker comes on top: 400 characters with a limit
// of 360 give 360 plus the 11 of the marker.
std::string compact_long_value(std::string_view value, std::size_t limit) {
    const std::string_view v = trim(value);
    if (char_count(v) <= limit) return std::string(v);
    return take_chars(v, limit) + "<TRUNCATED>";
}

// Compares the whole level, so "error" matches but "ERR" does not.
bool is_error_level(std::string_view level) {
    return std::any_of(kErrorLevels.begin(), kErrorLevels.end(),
                       [&](std::string_view name) { return eq_ignore_ascii_case(level, name); });
}

// Matches inside words as well, so "errors" counts.
bool contains_error_signal(std::string_view message) { return g_error_signals->contains_any(message); }

}  // namespace brevora
