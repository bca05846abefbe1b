#include "core/redaction/protected_spans.hpp"

#include <algorithm>
#include <optional>

#include "core/redaction/named_value_members.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// Pieces searched per thread, so that a thread held up (the machine busy) holds up little.
constexpr std::size_t kPiecesPerThread = 2;

// The pieces in which the pool searches a text: their starts, and the length of each.
struct PoolPieces {
    std::vector<std::size_t> starts;
    std::size_t step = 0;
};

PoolPieces pool_pieces(std::string_view text, std::uint64_t threads) {
    const std::uint64_t searching = std::min<std::uint64_t>(threads, ThreadPool::global().thread_count());
    const std::size_t pieces = searching < 2 ? 1 : static_cast<std::size_t>(searching) * kPiecesPerThread;
    PoolPieces out;
    out.step = text.size() / pieces + 1;
    for (std::size_t start = 0; start < text.size(); start += out.step) out.starts.push_back(start);
    return out;
}

// Where a piece of `text` that ends at `end` is read to, so that a "name" member that begins in it
// is read whole: past a margin and the rest of its line, then twice over the white space after
// it and the line that follows.
std::size_t member_reading_end(std::string_view text, std::size_t end) noexcept {
    constexpr std::size_t kMargin = 4096;
    end = std::min(text.size(), end + kMargin);
    for (int round = 0; round < 2; ++round) {
        end = std::min(text.find('\n', end), text.size());
        while (end < text.size() && is_ascii_white_space(text[end])) ++end;
    }
    return std::min(text.find('\n', end), text.size());
}

// What one piece holds: its markers (offsets in the text) and, when its window holds a "name"
// member naming a secret, that window.
struct PieceSpans {
    std::vector<std::size_t> key_markers;
    std::optional<ByteRange> member_window;
    bool keeps_lines = false;  // the window is the whole text, which strip_ansi keeps
};

PieceSpans piece_spans(std::string_view text, std::size_t start, std::size_t step) {
    PieceSpans found;
    // A marker that starts in a piece is found there, even when it runs into the next one.
    found.key_markers = private_key_markers(text.substr(start, step + kPrivateKeyMarkerLength - 1));
    std::erase_if(found.key_markers, [&](std::size_t at) { return at >= step; });
    for (std::size_t& at : found.key_markers) at += start;
    const std::size_t end = member_reading_end(text, std::min(text.size(), start + step));
    // Whether strip_ansi keeps the lines of a window over the whole text tells it for each of
    // its chunks, whose lines then need no look of their own.
    bool keeps_lines = false;
    const CowText window = strip_ansi_cow(text.substr(start, end - start), keeps_lines);
    found.keeps_lines = keeps_lines && end - start == text.size();
    if (holds_secret_name_member(window.view())) found.member_window = ByteRange{start, end};
    return found;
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
    const auto [starts, step] = pool_pieces(text, threads);
    std::vector<PieceSpans> pieces =
        ThreadPool::global().map(starts, [&](std::size_t start) { return piece_spans(text, start, step); });
    ProtectedSpans spans;
    spans.keeps_lines = pieces.size() == 1 && pieces.front().keeps_lines;
    for (PieceSpans& piece : pieces) {
        spans.key_markers.insert(spans.key_markers.end(), piece.key_markers.begin(), piece.key_markers.end());
        if (piece.member_window) spans.member_windows.push_back(*piece.member_window);
    }
    return spans;
}

}  // namespace brevora
