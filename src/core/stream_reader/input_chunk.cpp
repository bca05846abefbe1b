#include "core/stream_reader/input_chunk.hpp"

#include <algorithm>
#include <cstring>

#include "core/stream_reader/stream_reader.hpp"
#include "plugins/privacy_plugin/private_key_lines.hpp"

namespace brevora {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Index of the first "\n" at or after `from`, or kNone.
std::size_t find_line_feed(std::string_view text, std::size_t from) noexcept {
    if (from >= text.size()) return kNone;
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    return hit == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// The first line start at or after `c` (0 < c < n), or kNone when no "\n" follows.
std::size_t first_cut_at(std::string_view text, std::size_t c) noexcept {
    if (text[c - 1] == '\n') return c;
    const std::size_t lf = find_line_feed(text, c);
    return lf == kNone ? kNone : lf + 1;
}

// The end of a chunk whose first cut is `first`: moved over lines that begin with a space or a
// tab, unless they reach `limit`; the end of the text when such a line is the unterminated last.
std::size_t extend_over_continuations(std::string_view text, std::size_t first, std::size_t limit) noexcept {
    if (first >= limit) return first;
    std::size_t cut = first;
    while (cut < text.size() && (text[cut] == ' ' || text[cut] == '\t')) {
        const std::size_t lf = find_line_feed(text, cut);
        if (lf == kNone) return text.size();
        cut = lf + 1;
        if (cut >= limit) return first;
    }
    return cut;
}

}  // namespace

std::vector<InputChunk> split_into_chunks(const StreamReader& reader, std::uint64_t threads) {
    const std::string_view text = reader.text();
    const std::size_t n = text.size();
    std::vector<InputChunk> chunks;
    if (n == 0) return chunks;
    const std::uint64_t target = std::clamp<std::uint64_t>(n / std::max<std::uint64_t>(threads, 1),
                                                            kMinChunkBytes, kMaxChunkBytes);
    std::size_t p = 0;
    std::uint64_t line = 1;
    while (p < n) {
        std::size_t e = n;
        if (target < n - p) {
            const std::size_t first = first_cut_at(text, p + target);
            if (first != kNone && first < n) {
                const std::size_t limit = std::min<std::uint64_t>(p + 2 * target, n);
                e = extend_over_continuations(text, first, limit);
                // A private-key block is redacted only whole, so no cut parts it.
                if (e < n) e = cut_past_private_key(text, p, e, limit);
            }
        }
        const std::string_view piece = text.substr(p, e - p);
        chunks.push_back(InputChunk{piece, p, line});
        // The last piece's lines need no counting.
        if (e < n) line += static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
        p = e;
    }
    return chunks;
}

}  // namespace brevora
