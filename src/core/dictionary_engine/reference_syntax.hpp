#pragma once
// The written form of dictionary references, one definition for every writer and for the
// reader that expands them: "$" and the longest run after it of reference characters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevora {

// A reference character: a Unicode letter or number (alphabetic or numeric), or "_". The
// reader takes every one of them after a "$" into the reference it looks up, so "$P1²" is
// looked up as "$P1²", never as "$P1".
bool is_reference_character(char32_t c) noexcept;

// Whether a reference may be written right before byte `i` of `text`: true at the end of
// the text and before a character that is not a reference character (or not valid UTF-8),
// false where the character would continue the reference, which could then not be expanded.
// Whoever writes a reference into text checks the character that will follow it here, and
// leaves the text as it stands when the answer is no.
bool may_write_reference_before(std::string_view text, std::size_t i) noexcept;

// The byte length of the reference whose "$" stands at `dollar` ("$" alone gives 1).
std::size_t reference_length_at(std::string_view text, std::size_t dollar) noexcept;

// The kinds of reference a dictionary holds, one map each.
enum class ReferenceKind : std::uint8_t { Path, Package, Macro, Compile, Directory };
inline constexpr std::size_t kReferenceKindCount = 5;

// "$P", "$PK", "$M", "$C" or "$D".
std::string_view reference_prefix(ReferenceKind kind) noexcept;

// The kind a reference names by its prefix, tried as the reader tries them: "$PK", "$P",
// "$D", "$M", "$C"; nothing for any other text.
std::optional<ReferenceKind> reference_kind(std::string_view reference) noexcept;

// Whether the text holds "$", one or more ASCII capital letters and a digit: the form of the
// references a dictionary hands out ("$P1", "$PK2"), which restoring expands wherever they
// stand. A dictionary value holding one could expand into itself.
bool holds_reference_form(std::string_view text) noexcept;

}  // namespace brevora
