#include "core/redaction/protected_spans.hpp"

#include <algorithm>
#include <optional>

#include "core/redaction/named_value_members.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// Pieces searched per thread at the least, so that a thread held up (the machine busy) holds up
// little; and pieces of whole lines of about this size at the most, so that the threads end
// together and each piece's three searches find it in the core's own cache.
constexpr std::size_t kPiecesPerThread = 2;
constexpr std::size_t kPieceBytes = 256 * 1024;

// Where a piece of `text` that ends at `end` is read to, so that a "name" member that begins in it
// is read whole: past a margin and the rest of its line, then twice over the white space after
// it and the line that follows. A piece ends at a line start, so each line is read by the windows
// of the few pieces that end within a margin and three lines before it.
std::size_t member_reading_end(std::string_view text, std::size_t end) noexcept {
    constexpr std::size_t kMargin = 4096;
    end = std::min(text.size(), end + kMargin);
    for (int round = 0; round < 2; ++round) {
        end = std::min(text.find('\n', end), text.size());
        while (end < text.size() && is_ascii_white_space(text[end])) ++end;
    }
    return std::min(text.find('\n', end), text.size());
}

}  // namespace

bool ProtectedSpans::holds_key_marker(std::size_t from, std::size_t to) const noexcept {
    const auto first = std::lower_bound(key_markers.begin(), key_markers.end(), from);
    return first != key_markers.end() && *first < to;
}

bool ProtectedSpans::may_hold_member_groups(std::size_t from, std::size_t to) const noexcept {
    return std::any_of(member_windows.begin(), member_windows.end(),
                       [&](ByteRange window) { return window.from < to && from < window.to; });
}

ProtectedSpans find_protected_spans(std::string_view text, std::uint64_t threads) {
    std::vector<PieceSpans> pieces = ThreadPool::global().map(
        protected_span_pieces(text, threads), [&](ByteRange piece) { return spans_of_piece(text, piece); });
    return joined_spans(pieces);
}

std::vector<ByteRange> protected_span_pieces(std::string_view text, std::uint64_t threads) {
    const std::uint64_t searching = std::min<std::uint64_t>(threads, ThreadPool::global().thread_count());
    if (searching < 2) return {ByteRange{0, text.size()}};
    const std::size_t step = std::min(text.size() / (static_cast<std::size_t>(searching) * kPiecesPerThread) + 1,
                                      kPieceBytes);
    std::vector<ByteRange> pieces;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t line_feed = text.size() - start > step ? text.find('\n', start + step - 1) : text.npos;
        const std::size_t end = line_feed == text.npos ? text.size() : line_feed + 1;
        pieces.push_back(ByteRange{start, end});
        start = end;
    }
    return pieces;
}

PieceSpans spans_of_piece(std::string_view text, ByteRange piece) {
    PieceSpans found;
    const std::size_t start = piece.from;
    const std::size_t size = piece.to - piece.from;
    // A marker that starts in a piece is found there, even when it runs into the next one.
    found.key_markers = private_key_markers(text.substr(start, size + kPrivateKeyMarkerLength - 1));
    std::erase_if(found.key_markers, [&](std::size_t at) { return at >= size; });
    for (std::size_t& at : found.key_markers) at += start;
    const std::size_t end = member_reading_end(text, piece.to);
    // Whether strip_ansi keeps the lines of a window over the whole text tells it for each of
    // its chunks, whose lines then need no look of their own.
    bool keeps_lines = false;
    const CowText window = strip_ansi_cow(text.substr(start, end - start), keeps_lines);
    found.keeps_lines = keeps_lines && end - start == text.size();
    if (holds_secret_name_member(window.view())) found.member_window = ByteRange{start, end};
    return found;
}

ProtectedSpans joined_spans(std::vector<PieceSpans>& pieces) {
    ProtectedSpans spans;
    spans.keeps_lines = pieces.size() == 1 && pieces.front().keeps_lines;
    for (PieceSpans& piece : pieces) {
        spans.key_markers.insert(spans.key_markers.end(), piece.key_markers.begin(), piece.key_markers.end());
        if (piece.member_window) spans.member_windows.push_back(*piece.member_window);
    }
    return spans;
}

}  // namespace brevora
