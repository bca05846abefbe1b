#include "core/redaction/private_key_lines.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/redaction/line_prefixes.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kKeyMarkerEnd = "PRIVATE KEY-----";
static_assert(kKeyMarkerEnd.size() == kPrivateKeyMarkerLength);
constexpr std::string_view kKeyMarker = "[PK]";

// The BEGIN marker line of a private key as the complete-block rule writes it.
constinit const LazyRegex kBeginMarker{R"re(-----BEGIN (?:[A-Z0-9 ]+ )?PRIVATE KEY-----)re",
                                       "invalid private-key regex"};

constexpr bool is_base64_byte(char c) noexcept { return is_ascii_alphanumeric(c) || c == '+' || c == '/' || c == '='; }

// `line` without the blanks (and the "\r") at its ends.
std::string_view trim_line_blanks(std::string_view line) noexcept {
    std::size_t start = 0;
    std::size_t end = line.size();
    while (start < end && is_line_blank(line[start])) ++start;
    while (end > start && is_line_blank(line[end - 1])) --end;
    return line.substr(start, end - start);
}

// Whether the key material [from, to) of `line` is padded with "=": the last line of its key.
bool is_padded_key_line(std::string_view line, ByteRange material) noexcept {
    return material.to > material.from && line[material.to - 1] == '=';
}

// Whether `content`, a line without its blanks, is a line of a key block's body: Base64
// characters and "=" alone, or a PEM header line.
bool is_body_content(std::string_view content) noexcept {
    return std::all_of(content.begin(), content.end(), is_base64_byte) || content.starts_with("Proc-Type:") ||
           content.starts_with("DEK-Info:");
}

// Where the key material (Base64 characters, "=" and "\" of escaped line ends) that starts at
// `at` ends.
std::size_t material_end(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && (is_base64_byte(text[at]) || text[at] == '\\')) ++at;
    return at;
}

// The key lines after the "\n" at `line_feed`: where the material of the first one that is not
// blank begins and where that of the last one ends; empty when none.
std::pair<std::size_t, std::size_t> body_after(std::string_view text, std::size_t line_feed,
                                               const KeyLineShape& shape) noexcept {
    std::size_t first = std::string_view::npos;
    std::size_t end = line_feed;
    bool after_last_line = false;
    for (std::size_t pos = line_feed; pos < text.size();) {  // at the "\n" before the next line
        const std::size_t line_start = pos + 1;
        pos = std::min(text.find('\n', line_start), text.size());
        const std::string_view line = text.substr(line_start, pos - line_start);
        const std::optional<ByteRange> material = key_line_material(line, shape, after_last_line);
        if (!material) break;
        after_last_line = is_padded_key_line(line, *material);
        if (material->from == material->to) continue;
        if (first == std::string_view::npos) first = line_start + material->from;
        end = line_start + material->to;
    }
    return first == std::string_view::npos ? std::pair{end, end} : std::pair{first, end};
}

}  // namespace

bool is_private_key_body_line(std::string_view line) noexcept { return is_body_content(trim_line_blanks(line)); }

KeyLineShape begin_line_shape(std::string_view line, std::size_t marker, std::size_t marker_end) noexcept {
    return {line.substr(0, marker), trim_line_blanks(line.substr(material_end(line, marker_end)))};
}

std::optional<ByteRange> key_line_material(std::string_view line, const KeyLineShape& shape,
                                           bool after_last_line) noexcept {
    if (is_private_key_body_line(line)) {
        const std::string_view content = trim_line_blanks(line);
        const std::size_t from = content.empty() ? 0 : static_cast<std::size_t>(content.data() - line.data());
        return ByteRange{from, from + content.size()};
    }
    if (trim_line_blanks(shape.prefix).empty()) return std::nullopt;
    std::size_t at = shape_length(line, shape.prefix);
    if (at == std::string_view::npos) return std::nullopt;
    while (at < line.size() && is_line_blank(line[at])) ++at;
    const std::size_t end = material_end(line, at);
    const std::string_view tail = trim_line_blanks(line.substr(end));
    if (!tail.empty() && shape_length(tail, shape.tail) != tail.size()) return std::nullopt;
    if (end == at) return ByteRange{0, 0};
    // Behind a prefix, nothing after the key's padded last line is key material.
    if (after_last_line) return std::nullopt;
    return ByteRange{at, end};
}

CowText redact_unended_private_keys(std::string_view text, EditTrail* trail) {
    if (text.find(kKeyMarkerEnd) == std::string_view::npos) return CowText::borrowed(text);
    const Regex& begin_marker = kBeginMarker.get();
    std::optional<RegexMatch> next = begin_marker.find(text);
    if (!next) return CowText::borrowed(text);
    TextRewriter out(text, trail);
    std::size_t copied = 0;
    std::size_t line_feed = 0;  // the first "\n" at or after the last marker's material, or the end
    while (next) {
        const RegexMatch marker = *next;
        next = begin_marker.find_at(text, marker.end);
        if (marker.start < copied) continue;  // within the material of the block before
        // Key material written on the marker's line, with escaped line ends.
        const std::size_t at = material_end(text, marker.end);
        copied = at;
        if (line_feed < at) line_feed = std::min(text.find('\n', at), text.size());
        // The key lines belong to the last marker of the line.
        const auto body = [&]() -> std::pair<std::size_t, std::size_t> {
            if (line_feed == text.size() || (next && next->start < line_feed)) return {at, at};
            const std::size_t line_start = text.substr(0, marker.start).rfind('\n') + 1;  // 0 when none
            const std::string_view line = text.substr(line_start, line_feed - line_start);
            return body_after(text, line_feed,
                              begin_line_shape(line, marker.start - line_start, marker.end - line_start));
        }();
        const auto [body_start, body_end] = body;
        if (body_start == body_end) {
            out.replace(marker.start, at, kKeyMarker);
            continue;
        }
        // With nothing else on the marker's line, one marker stands for the marker and the body.
        if (trim_line_blanks(text.substr(at, line_feed - at)).empty()) {
            out.replace(marker.start, body_end, kKeyMarker);
        } else {
            out.replace(marker.start, at, kKeyMarker);
            out.replace(body_start, body_end, kKeyMarker);
        }
        copied = body_end;
    }
    return std::move(out).finish();
}

bool PrivateKeyLines::search_within(std::string_view line) {
    began_ = false;
    const std::size_t marker = line.find(kKeyMarkerEnd);
    if (marker != std::string_view::npos) {
        const std::string_view before = line.substr(0, marker);
        const std::size_t begin = before.rfind("-----BEGIN ");
        const std::size_t end = before.rfind("-----END ");
        if (end != std::string_view::npos && (begin == std::string_view::npos || end > begin)) {
            open_ = false;
            return true;
        }
        if (begin != std::string_view::npos) {
            // An END marker later on the same line closes the block again.
            open_ = line.find("-----END ", marker) == std::string_view::npos;
            body_ = open_;
            began_ = open_;
            if (open_) {
                const KeyLineShape shape = begin_line_shape(line, begin, marker + kKeyMarkerEnd.size());
                prefix_.assign(shape.prefix);
                tail_.assign(shape.tail);
                after_last_line_ = false;
            }
            return true;
        }
    }
    if (open_ && body_) {
        const KeyLineShape shape{prefix_, tail_};
        std::optional<ByteRange> material = key_line_material(line, shape, after_last_line_);
        // A coloured line is read as a terminal shows it too (a coloured PEM header line); Base64
        // holds neither byte of an escape.
        CowText shown = CowText::borrowed(line);
        if (!material && line.find_first_of("\x1b[") != std::string_view::npos) {
            shown = strip_ansi_cow(line);
            if (shown.is_owned()) material = key_line_material(shown.view(), shape, after_last_line_);
        }
        body_ = material.has_value();
        after_last_line_ = body_ && is_padded_key_line(shown.view(), *material);
    }
    return open_;
}

namespace {

// cut_past_private_key once the last marker before the cut is known (npos: none after `from`).
std::size_t cut_past_marker(std::string_view text, std::size_t marker, std::size_t cut, std::size_t limit) {
    if (marker == std::string_view::npos) return cut;
    const std::size_t line_start = text.substr(0, marker).rfind('\n') + 1;  // 0 when none
    PrivateKeyLines block;
    block.within(text.substr(line_start, text.find('\n', marker) - line_start));
    if (!block.open()) return cut;
    // The lines up to the cut hold no marker; they only tell whether the body goes on.
    for (std::size_t start = line_start; start < cut && block.in_body();) {
        const std::size_t line_feed = text.find('\n', start);
        if (line_feed == std::string_view::npos) break;
        if (start > marker) block.within(text.substr(start, line_feed - start));
        start = line_feed + 1;
    }
    // A cut in a body goes past it whatever its length (its first part alone would be
    // redacted, not the rest); a cut after it goes after the END line within reach.
    bool body = block.in_body();
    std::size_t fallback = cut;
    for (std::size_t start = cut; start < text.size();) {
        const std::size_t line_end = std::min(text.find('\n', start), text.size());
        const std::size_t end = line_end == text.size() ? line_end : line_end + 1;
        if (!body && end > limit) return fallback;
        block.within(text.substr(start, line_end - start));
        if (!block.open()) return end;
        if (body && (block.began() || !block.in_body())) {
            body = false;
            fallback = start;
        }
        start = end;
    }
    return body ? text.size() : fallback;
}

}  // namespace

std::size_t cut_past_private_key(std::string_view text, std::size_t from, std::size_t cut, std::size_t limit) {
    const std::size_t marker = text.substr(0, cut).rfind(kKeyMarkerEnd);
    return cut_past_marker(text, marker == std::string_view::npos || marker < from ? std::string_view::npos : marker,
                           cut, limit);
}

bool holds_private_key_marker(std::string_view text) {
    // The search runs over whole inputs: the library's look for the marker's rare first byte
    // moves through a log several times faster than a skip table does.
    return text.find(kKeyMarkerEnd) != std::string_view::npos;
}

bool holds_private_key_lines(std::string_view text) {
    if (!holds_private_key_marker(text)) return false;
    PrivateKeyLines block;
    LineIter lines(text);
    while (const std::optional<StreamLine> line = lines.next()) {
        const bool open = block.open();
        if (block.within(line->text) && open) return true;
    }
    return false;
}

std::vector<std::size_t> private_key_markers(std::string_view text) {
    std::vector<std::size_t> markers;
    for (std::size_t at = text.find(kKeyMarkerEnd); at != std::string_view::npos;
         at = text.find(kKeyMarkerEnd, at + 1)) {
        markers.push_back(at);
    }
    return markers;
}

std::size_t cut_past_private_key(std::string_view text, std::span<const std::size_t> markers, std::size_t from,
                                 std::size_t cut, std::size_t limit) {
    // The last marker that ends before the cut, as the search of the text before it finds.
    std::size_t marker = std::string_view::npos;
    if (cut >= kKeyMarkerEnd.size()) {
        const auto after = std::upper_bound(markers.begin(), markers.end(), cut - kKeyMarkerEnd.size());
        if (after != markers.begin()) marker = *(after - 1);
    }
    return cut_past_marker(text, marker == std::string_view::npos || marker < from ? std::string_view::npos : marker,
                           cut, limit);
}

}  // namespace brevora
