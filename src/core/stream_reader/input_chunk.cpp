#include "core/stream_reader/input_chunk.hpp"

#include <algorithm>
#include <cstring>

#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/named_value_members.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/redaction/protected_spans.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/utils/byte_count.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Index of the first "\n" at or after `from`, or kNone.
std::size_t find_line_feed(std::string_view text, std::size_t from) noexcept {
    if (from >= text.size()) return kNone;
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    return hit == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// The first position from `p` on that `d` bytes of content lie before, a CR LF counting as one
// byte (its "\r" as none), or the end of the text: sizes measured so are the same for a text
// with CR LF line ends and for the text with LF ones.
std::size_t content_ahead(std::string_view text, std::size_t p, std::uint64_t d) noexcept {
    std::size_t q = p;
    while (d > 0 && q < text.size()) {
        const std::size_t end = q + static_cast<std::size_t>(std::min<std::uint64_t>(d, text.size() - q));
        std::size_t carriage_returns = 0;
        for (const char* cr = static_cast<const char*>(std::memchr(text.data() + q, '\r', end - q)); cr != nullptr;) {
            const std::size_t at = static_cast<std::size_t>(cr - text.data());
            if (at + 1 < text.size() && text[at + 1] == '\n') ++carriage_returns;
            cr = at + 1 < end ? static_cast<const char*>(std::memchr(cr + 1, '\r', end - at - 1)) : nullptr;
        }
        d -= end - q - carriage_returns;
        q = end;
    }
    return q;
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

// A private-key block is redacted only whole, a name only with the line that carries its value,
// and a "value" member only with its sibling "name" member (`member_groups`), so no cut parts
// them: the cut moves past all of them, as far as any asks.
std::size_t cut_past_secret_lines(std::string_view text, std::span<const std::size_t> markers,
                                  std::span<const ByteRange> member_groups, std::size_t from, std::size_t cut,
                                  std::size_t limit) noexcept {
    for (std::size_t before = text.size(); cut != before && cut < text.size();) {
        before = cut;
        cut = cut_past_private_key(text, markers, from, cut, limit);
        if (cut < text.size()) cut = cut_past_name_value(text, from, cut);
        if (cut < text.size()) cut = cut_past_member_group(text, member_groups, cut);
    }
    return cut;
}

}  // namespace

std::uint64_t chunk_target(std::uint64_t content, std::uint64_t threads) noexcept {
    return std::clamp<std::uint64_t>(content / std::max<std::uint64_t>(threads, 1), kMinChunkBytes, kMaxChunkBytes);
}

std::vector<InputChunk> split_into_chunks(const StreamReader& reader, std::uint64_t threads, bool count_lines,
                                          std::optional<std::uint64_t> known_content, const ProtectedSpans* spans) {
    const std::string_view text = reader.text();
    const std::size_t n = text.size();
    std::vector<InputChunk> chunks;
    if (n == 0) return chunks;
    // Sizes count content bytes (content_ahead), so that a text is cut at the same lines
    // whichever line ends it has.
    const std::uint64_t content = known_content ? *known_content : content_length(text);
    // Without a CR LF every byte is content, and the cuts need no second look at the text.
    const auto ahead = [&](std::size_t from, std::uint64_t d) {
        return content == n ? from + static_cast<std::size_t>(std::min<std::uint64_t>(d, n - from))
                            : content_ahead(text, from, d);
    };
    const std::uint64_t target = chunk_target(content, threads);
    // Only a text cut more than once needs the protected spans; they are found once for all
    // cuts, and the groups of members only where a "name" member names a secret.
    const ProtectedSpans own = target < content && spans == nullptr ? find_protected_spans(text, threads)
                                                                    : ProtectedSpans{};
    if (spans == nullptr) spans = &own;
    const std::span<const std::size_t> markers = spans->key_markers;
    const std::vector<ByteRange> member_groups = target < content && !spans->member_windows.empty()
                                                     ? named_value_member_groups(text)
                                                     : std::vector<ByteRange>{};
    std::size_t p = 0;
    std::uint64_t content_before = 0;  // content bytes before p
    std::uint64_t line = 1;
    while (p < n) {
        std::size_t e = n;
        if (target < content - content_before) {
            const std::size_t first = first_cut_at(text, ahead(p, target));
            if (first != kNone && first < n) {
                const std::size_t limit = ahead(p, 2 * target);
                e = extend_over_continuations(text, first, limit);
                if (e < n) e = cut_past_secret_lines(text, markers, member_groups, p, e, limit);
            }
        }
        const std::string_view piece = text.substr(p, e - p);
        chunks.push_back(InputChunk{piece, p, count_lines ? line : 0});
        // The last piece's lines need no counting.
        if (count_lines && e < n) line += count_byte(piece, '\n');
        if (e < n) content_before += content == n ? piece.size() : content_length(piece);
        p = e;
    }
    return chunks;
}

}  // namespace brevora
