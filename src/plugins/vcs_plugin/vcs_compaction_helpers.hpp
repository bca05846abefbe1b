#pragma once
// Three small text helpers of the router's compaction mode: its no-inflation guard, a
// word comparison that ignores case and spacing, and the "==== left - right ====" header
// of revision-pair diffs.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brevora {

// The compacted text, or a copy of the whole input when the compacted text is longer;
// both measured without trailing "\n" and then "\r" (length_without_line_ends). A
// compacted text that measures 0 bytes is kept, and so is one longer only by its line ends.
std::string guard_vcs_no_inflation(std::string_view input, std::string compacted);

// Whether both texts hold the same words (runs between white space) in the same order,
// ASCII case ignored: "M  a.c\n" and "m a.c" are equal, "a b" and "ab" are not. Texts of
// white space only are equal to each other.
bool same_words_ignoring_case(std::string_view a, std::string_view b) noexcept;

// The two sides of a header "==== left - right ====": the trimmed line must begin with
// "====", loses its "=" runs at both ends and is split at its first " - "; each side is
// trimmed and must be non-empty, and one of them must hold "#" ("//depot/a.c#3"). None
// otherwise.
std::optional<std::pair<std::string, std::string>> split_revision_pair_header(std::string_view line);

}  // namespace brevora
