/*
 * Builds altered copies of a text (JSON escapes decoded, given ranges taken out or put back) and
 * records where each byte came from, so that a find in the copy can be traced to its source. A
 * builder walks the input once from front to back, calls copy for runs taken over as they stand
 * and unit for bytes that stand for a source range as a whole, then calls finish. Those calls fill
 * an ordered table of pieces, which source_range searches. base_range carries the result on
 * through the form that this one was made from, if there is one.
 */
#include "core/redaction/text_forms.hpp"

#include <algorithm>

#include "core/utils/json/json_escapes.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

// The code unit of the four hexadecimal digits at `at`, if they are four.
std::optional<char32_t> hex_unit(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    char32_t unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        if (!is_ascii_hex_digit(c)) return std::nullopt;
        const char32_t digit = is_ascii_digit(c) ? static_cast<char32_t>(c - '0')
                                                 : static_cast<char32_t>(to_ascii_lower(c) - 'a' + 10);
        unit = unit * 16 + digit;
    }
    return unit;
}

constexpr bool is_high_surrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A decoded "\u" escape: the character and the bytes it takes (6, or 12 for a surrogate pair).
struct DecodedUnit {
    char32_t c;
    std::size_t length;
};

// The "\u" escape at `at` (the backslash), if it is one that decodes to a character.
std::optional<DecodedUnit> decode_unicode_escape(std::string_view text, std::size_t at) {
    const std::optional<char32_t> unit = hex_unit(text, at + 2);
    // A low surrogate with no high one before it stands for no character, so the escape is left
    // undecoded.
    if (!unit || is_low_surrogate(*unit)) return std::nullopt;
    if (!is_high_surrogate(*unit)) return DecodedUnit{*unit, 6};
    // The four digits read above prove that the text reaches at + 6, so substr cannot throw here.
    if (text.substr(at + 6, 2) != "\\u") return std::nullopt;
    const std::optional<char32_t> low = hex_unit(text, at + 8);
    if (!low || !is_low_surrogate(*low)) return std::nullopt;
    return DecodedUnit{0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00), 12};
}

}  // namespace

// Keeps pieces in 32-bit form until an offset no longer fits, then moves them all to the wide
// table and stays there, so one table at a time holds every piece.
void TextForm::push(const Piece& piece) {
    if (!wide_ && piece.at < kNarrowLimit && piece.source_to < kNarrowLimit) {
        narrow_.push_back({static_cast<std::uint32_t>(piece.at), static_cast<std::uint32_t>(piece.source_from),
                           static_cast<std::uint32_t>(piece.source_to) | (piece.copied ? kCopiedBit : 0)});
        return;
    }
    if (!wide_) {
        pieces_.reserve(narrow_.size() + 1);
        for (const NarrowPiece& narrow : narrow_) pieces_.push_back(widened(narrow));
        std::vector<NarrowPiece>().swap(narrow_);
        wide_ = true;
    }
    pieces_.push_back(piece);
}

TextForm::Piece TextForm::widened(const NarrowPiece& piece) noexcept {
    return {piece.at, piece.source_from, piece.source_to & ~kCopiedBit, (piece.source_to & kCopiedBit) != 0};
}

void TextForm::reserve(std::size_t bytes, std::size_t pieces) {
    text_.reserve(bytes);
    // A text this long is likely to outgrow the narrow table, so no room is set aside in it.
    if (wide_ || bytes >= kNarrowLimit) return;
    narrow_.reserve(pieces);
}

// Bytes that follow on from the last copied piece in the source lengthen that piece instead of
// adding one. Empty runs add nothing, because a piece without bytes in the middle would break the
// search in piece_of.
void TextForm::copy(std::string_view bytes, std::size_t source_from) {
    if (bytes.empty()) return;
    const std::size_t count = piece_count();
    if (count > 0) {
        const Piece last = piece_at(count - 1);
        if (last.copied && last.source_to == source_from) {
            // The run goes on: its end moves, which a narrow piece keeps while it stays narrow.
            const std::size_t to = source_from + bytes.size();
            if (wide_) {
                pieces_.back().source_to = to;
            } else if (to < kNarrowLimit) {
                narrow_.back().source_to = static_cast<std::uint32_t>(to) | kCopiedBit;
            } else {
                // The new end does not fit a narrow piece: the piece is taken off and pushed
                // again, which widens the table.
                narrow_.pop_back();
                push({last.at, last.source_from, to, true});
            }
            text_.append(bytes);
            return;
        }
    }
    // The piece goes in before its bytes, while the size of the text is still the offset where
    // they start.
    push({text_.size(), source_from, source_from + bytes.size(), true});
    text_.append(bytes);
}

void TextForm::unit(std::string_view bytes, std::size_t source_from, std::size_t source_to) {
    push({text_.size(), source_from, source_to, false});
    text_.append(bytes);
}

// Adds an end piece without bytes, so that a position at the very end maps to the end of the
// source and even an empty text has a piece to find.
void TextForm::finish(std::size_t source_size) { push({text_.size(), source_size, source_size, false}); }

TextForm::Piece TextForm::piece_of(std::size_t at) const {
    // Every piece but the last holds bytes, so the last one that starts at or before `at` holds it.
    std::size_t low = 0;
    std::size_t high = piece_count();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::size_t start = wide_ ? pieces_[middle].at : narrow_[middle].at;
        if (at < start) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    // The first piece starts at 0, so low is at least 1 here as long as the form has a piece.
    return piece_at(low - 1);
}

ByteRange TextForm::source_range(std::size_t from, std::size_t to) const {
    const Piece first = piece_of(from);
    const std::size_t source_from = first.copied ? first.source_from + (from - first.at) : first.source_from;
    if (to <= from) return {source_from, source_from};
    // The last byte is looked up rather than `to`, which may already be the start of the next
    // piece.
    const Piece last = piece_of(to - 1);
    const std::size_t source_to = last.copied ? last.source_from + (to - last.at) : last.source_to;
    return {source_from, std::max(source_from, source_to)};
}

ByteRange TextForm::base_range(std::size_t from, std::size_t to) const {
    const ByteRange range = source_range(from, to);
    return source_ == nullptr ? range : source_->base_range(range.from, range.to);
}

std::optional<TextForm> json_unescaped_form(std::string_view text) {
    std::size_t at = text.find('\\');
    if (at == std::string_view::npos) return std::nullopt;
    TextForm form;
    // Every unit takes a backslash at least, and a run at most goes before each.
    form.reserve(text.size(), 2 * static_cast<std::size_t>(std::count(text.begin() + at, text.end(), '\\')) + 2);
    std::size_t copied = 0;
    bool decoded = false;
    std::string bytes;
    for (; at != std::string_view::npos && at + 1 < text.size(); at = text.find('\\', at)) {
        std::size_t length = 2;
        bytes.clear();
        if (const std::optional<char> c = json_short_escape(text[at + 1])) {
            bytes.push_back(*c);
        } else if (text[at + 1] == 'u') {
            if (const std::optional<DecodedUnit> unit = decode_unicode_escape(text, at)) {
                push_utf8(bytes, unit->c);
                length = unit->length;
            }
        }
        if (bytes.empty()) {
            ++at;  // a backslash that escapes nothing stays as it is
            continue;
        }
        form.copy(text.substr(copied, at - copied), copied);
        form.unit(bytes, at, at + length);
        decoded = true;
        // Steps over the whole escape, so the second backslash of "\\n" does not begin another:
        // the result is a backslash and an "n", not a line break.
        at += length;
        copied = at;
    }
    if (!decoded) return std::nullopt;
    form.copy(text.substr(copied), copied);
    form.finish(text.size());
    return form;
}

namespace {

// Whether the last byte of a removed escape may belong to a word next to it.
bool may_begin_word(char c) { return (is_ascii_alpha(c) && c != 'm') || c == '-' || c == '_'; }

// `raw` without `removed`, keeping the last byte of those that `keeps_last` tells.
template <class KeepsLast>
TextForm without_ranges(std::string_view raw, const std::vector<ByteRange>& removed, KeepsLast keeps_last) {
    TextForm form;
    form.reserve(raw.size(), 2 * removed.size() + 2);
    std::size_t copied = 0;
    for (const ByteRange& range : removed) {
        form.copy(raw.substr(copied, range.from - copied), copied);
        // The kept byte retains its own source offset, so the run after it joins the same piece.
        if (keeps_last(raw[range.to - 1])) form.copy(raw.substr(range.to - 1, 1), range.to - 1);
        copied = range.to;
    }
    form.copy(raw.substr(copied), copied);
    form.finish(raw.size());
    return form;
}

}  // namespace

TextForm stripped_form(std::string_view raw, const std::vector<ByteRange>& removed) {
    return without_ranges(raw, removed, [](char) { return false; });
}

std::optional<TextForm> escape_finals_form(std::string_view raw, const std::vector<ByteRange>& removed) {
    const bool any = std::any_of(removed.begin(), removed.end(),
                                 [&](const ByteRange& range) { return may_begin_word(raw[range.to - 1]); });
    // With no such last byte the result would equal stripped_form, so none is built.
    if (!any) return std::nullopt;
    return without_ranges(raw, removed, may_begin_word);
}

// Works the other way round: the text built is `raw` again, and its source is the stripped text.
// Each removed range becomes a unit that maps to an empty range. With "ab", a four-byte escape and
// "cd", the range 1 to 7 gives 1 to 3, the "bc" of "abcd".
TextForm escaped_form(std::string_view raw, const std::vector<ByteRange>& removed) {
    TextForm form;
    form.reserve(raw.size(), 2 * removed.size() + 2);
    std::size_t copied = 0;
    std::size_t kept = 0;  // bytes of the stripped text so far
    for (const ByteRange& range : removed) {
        form.copy(raw.substr(copied, range.from - copied), kept);
        kept += range.from - copied;
        form.unit(raw.substr(range.from, range.to - range.from), kept, kept);
        copied = range.to;
    }
    form.copy(raw.substr(copied), kept);
    form.finish(kept + (raw.size() - copied));
    return form;
}

}  // namespace brevora
