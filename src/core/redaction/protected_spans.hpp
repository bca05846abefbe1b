#pragma once
// Where an input may not be cut (a private-key block, a "name" member and its sibling "value"):
// found once per input on the pool, read by the chunker and by each chunk's passes and slicing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/utils/text_utils.hpp"

namespace brevora {

// What one look over a whole input found. Each part of the text a chunk takes asks it rather
// than searching its own text again.
struct ProtectedSpans {
    std::vector<std::size_t> key_markers;  // private_key_markers of the text, ascending
    // The windows of the text searched for a "name" member naming a secret that hold one
    // (holds_secret_name_member), in order; together they see every such member of the text.
    std::vector<ByteRange> member_windows;
    // Whether strip_ansi leaves every run of whole lines of the text as it stands
    // (strip_ansi_keeps_lines); known only when one window covered the whole text, else false.
    bool keeps_lines = false;

    // Whether the part [from, to) of the text, a run of whole lines, holds a private-key marker.
    bool holds_key_marker(std::size_t from, std::size_t to) const noexcept;
    // Whether the part [from, to) may hold a group of members: false when no window that holds a
    // "name" member naming a secret reaches into it, so that its groups are known to be none.
    bool may_hold_member_groups(std::size_t from, std::size_t to) const noexcept;
};

// The spans of `text`, searched on the pool in a few pieces for each of `threads` (at most the
// pool's), or in one piece for one thread.
ProtectedSpans find_protected_spans(std::string_view text, std::uint64_t threads);

// The pieces in which find_protected_spans searches `text` for `threads`: runs of whole lines
// that cover the text in order (a line longer than a piece is one of its own), or the whole
// text for one thread. A caller that reads the text in these pieces for more than its spans
// searches each piece with spans_of_piece and joins what they found with joined_spans.
std::vector<ByteRange> protected_span_pieces(std::string_view text, std::uint64_t threads);

// What one piece holds: its markers (offsets in the text) and, when the window read from it
// holds a "name" member naming a secret, that window.
struct PieceSpans {
    std::vector<std::size_t> key_markers;
    std::optional<ByteRange> member_window;
    bool keeps_lines = false;  // the window is the whole text, which strip_ansi keeps
};
PieceSpans spans_of_piece(std::string_view text, ByteRange piece);
// The spans of a text from those of its pieces, in order.
ProtectedSpans joined_spans(std::vector<PieceSpans>& pieces);

}  // namespace brevora
