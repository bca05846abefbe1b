#pragma once
// Other forms of a text that redaction reads as well: the text with its terminal escapes removed
// or kept, or with one level of JSON string escapes decoded; and the way back from the bytes of
// such a form to the bytes of the text it was made from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/text_utils.hpp"

namespace brevora {

// A form of a source text, which is the base text or another form of it. Its bytes are runs
// copied from the source and units that stand for a range of the source as a whole (a decoded
// escape, a removed terminal escape).
class TextForm {
public:
    const std::string& text() const noexcept { return text_; }
    // The range of the source that the bytes [from, to) of the form came from: every unit they
    // touch whole. An empty range maps to the place in the source where it stands.
    ByteRange source_range(std::size_t from, std::size_t to) const;
    // The same range followed back to the base text.
    ByteRange base_range(std::size_t from, std::size_t to) const;
    // Makes the form one of `source` (which outlives it) rather than of the base text.
    void derive_from(const TextForm& source) noexcept { source_ = &source; }

    // Building: appends `bytes` copied from the source at `source_from`.
    void copy(std::string_view bytes, std::size_t source_from);
    // Appends `bytes` that stand for the source's [source_from, source_to).
    void unit(std::string_view bytes, std::size_t source_from, std::size_t source_to);
    // Ends the form of a source of `source_size` bytes.
    void finish(std::size_t source_size);
    // Room for a form of at most `bytes` bytes made of at most `pieces` runs and units, taken
    // once: a long text of many escapes grows no table by copying it.
    void reserve(std::size_t bytes, std::size_t pieces);

private:
    // The form's bytes from `at` to the next piece's `at` came from [source_from, source_to).
    struct Piece {
        std::size_t at;
        std::size_t source_from;
        std::size_t source_to;
        bool copied;  // byte for byte; otherwise a unit
    };
    // A piece whose offsets are below kNarrowLimit, in a third of the room: a text of escapes
    // has a unit every few bytes. The top bit of `source_to` is the piece's `copied`.
    struct NarrowPiece {
        std::uint32_t at;
        std::uint32_t source_from;
        std::uint32_t source_to;
    };
    static constexpr std::size_t kNarrowLimit = std::size_t{1} << 31;
    static constexpr std::uint32_t kCopiedBit = std::uint32_t{1} << 31;

    void push(const Piece& piece);
    static Piece widened(const NarrowPiece& piece) noexcept;
    std::size_t piece_count() const noexcept { return wide_ ? pieces_.size() : narrow_.size(); }
    Piece piece_at(std::size_t i) const noexcept { return wide_ ? pieces_[i] : widened(narrow_[i]); }
    // The piece that holds the form's byte `at`.
    Piece piece_of(std::size_t at) const;

    std::string text_;
    // The pieces, in `narrow_` until an offset reaches kNarrowLimit, then all in `pieces_`; the
    // last one, at the form's end, holds no byte.
    std::vector<NarrowPiece> narrow_;
    std::vector<Piece> pieces_;
    bool wide_ = false;
    const TextForm* source_ = nullptr;  // null: the source is the base text
};

// `text` with one level of JSON string escapes decoded ("\"", "\\", "\/", "\b", "\f", "\n", "\r",
// "\t", "\uXXXX" and surrogate pairs of them), wherever they stand; other backslashes stay. None
// when the text holds no such escape.
std::optional<TextForm> json_unescaped_form(std::string_view text);

// A text decoded from JSON escapes, as the rules read it: its form and the text it was decoded
// from. A quote of the decoded text may stand for an escaped one ("\""), so what the quote opens
// or closes is judged where it stands in that text.
struct JsonDecoding {
    const TextForm& form;
    std::string_view source;
};

// `raw` without `removed`, the ranges that strip_ansi removes from it (strip_ansi_cow).
TextForm stripped_form(std::string_view raw, const std::vector<ByteRange>& removed);

// `raw` as a form of the text that strip_ansi makes of it, which removed `removed` from it: each
// removed range is a unit that stands for the place where it was removed.
TextForm escaped_form(std::string_view raw, const std::vector<ByteRange>& removed);

// `raw` without `removed` but for the last byte of each removed escape that may belong to a word
// next to it: a letter other than the "m" of a colour code, "-" or "_". Such a byte ends the
// escape where it was meant to begin the word (an escape cut short, "\x1b[94" before "api_key";
// "\x1b" before "--secret"). None when no escape ends so.
std::optional<TextForm> escape_finals_form(std::string_view raw, const std::vector<ByteRange>& removed);

}  // namespace brevora
