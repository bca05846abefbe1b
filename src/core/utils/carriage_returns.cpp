#include "core/utils/carriage_returns.hpp"

#include <algorithm>
#include <string>

#include "core/utils/pool_ranges.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The CR LF pairs of `text`.
std::size_t crlf_count(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++count;
    return count;
}

}  // namespace

bool has_overwriting_cr(std::string_view text) noexcept {
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at)) {
        at = text.find_first_not_of('\r', at);
        if (at == std::string_view::npos) return false;
        if (text[at] != '\n') return true;
    }
    return false;
}

bool holds_carriage_return_within_lines(std::string_view text) noexcept {
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 2)) {
        if (at + 1 == text.size() || text[at + 1] != '\n') return true;
    }
    return false;
}

std::string_view terminal_line_state(std::string_view line) noexcept {
    while (line.ends_with('\r')) line.remove_suffix(1);
    // A forward byte search first: the backward one reads the line byte by byte.
    if (line.find('\r') == std::string_view::npos) return line;
    line.remove_prefix(line.rfind('\r') + 1);
    return line;
}

std::optional<std::string_view> kept_terminal_line(std::string_view line) noexcept {
    if (!has_overwriting_cr(line)) return terminal_line_state(line);
    const std::string_view shown = trim(terminal_line_state(line));
    if (shown.empty()) return std::nullopt;
    return shown;
}

std::size_t content_length(std::string_view text) noexcept { return text.size() - crlf_count(text); }

std::size_t content_length(std::string_view text, ThreadPool& pool) {
    // A text read in one range is read here, without the list of ranges.
    if (text.size() < kPooledScanMinBytes) return content_length(text);
    const std::vector<ByteRange> ranges = pool_ranges(text.size(), pool);
    if (ranges.size() < 2) return content_length(text);
    // Each range counts the pairs whose "\r" it holds; a pair is never cut between two ranges
    // apart, as a "\r" at its end is read with the byte after it.
    const std::vector<std::size_t> counts = pool.map(ranges, [&](ByteRange range) {
        return crlf_count(text.substr(range.from, std::min(range.to + 1, text.size()) - range.from));
    });
    std::size_t pairs = 0;
    for (const std::size_t count : counts) pairs += count;
    return text.size() - pairs;
}

CowText with_lone_carriage_returns_as_line_feeds(std::string_view text) {
    const std::size_t last_line_feed = text.rfind('\n');
    const std::size_t tail = last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
    const std::size_t first = text.find('\r', tail);
    if (first == std::string_view::npos) return CowText::borrowed(text);
    std::string out(text);
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), '\r', '\n');
    return CowText::owned(std::move(out));
}

CowText with_overwrites_resolved(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) return CowText::borrowed(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        out += terminal_line_state(text.substr(start, end - start));
        if (lf == std::string_view::npos) break;
        out += '\n';
        start = lf + 1;
    }
    return CowText::owned(std::move(out));
}

}  // namespace brevora
