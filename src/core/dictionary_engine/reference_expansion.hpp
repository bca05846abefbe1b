#pragma once
// The dictionary engine: replaces the references of a text ("$P12", "$PK3", "$M7", "$C2",
// "$D1") by the values a Dictionary holds for them, over passes until nothing changes.

#include <optional>
#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

// The map a reference is looked up in: "$PK" packages, "$P" paths, "$D" directories, "$M"
// macros, "$C" flags; none for any other text.
const StringMap* reference_map(const Dictionary& dictionary, std::string_view reference) noexcept;

// A copy of the value stored for the whole reference text, or nothing. The prefix chooses
// the map: "$PK" packages, "$P" paths, "$D" directories, "$M" macros, "$C" flags; any
// other text is not found (files, custom and aliases are never read).
std::optional<std::string> lookup_reference(const Dictionary& dictionary, std::string_view reference);

// Expands every reference whose map holds it, over at most 10 passes; a value written in a
// pass is expanded by the next one. References nobody holds stay as written. Held to the
// thread's expansion limit (expansion_limit.hpp).
std::string expand_references(const Dictionary& dictionary, std::string_view text);

// expand_references for a text that holds a "$"; a copy of any other text.
std::string expand_text(const Dictionary& dictionary, std::string_view text);

// Whether expand_references could change some piece of the text (any substring): a "$" in
// it starts, within its run of reference characters, a reference the dictionary holds. When
// not, every piece of the text expands to itself.
bool piece_may_expand(const Dictionary& dictionary, std::string_view text) noexcept;

// The value of the reference with its own references expanded, or nothing.
std::optional<std::string> resolve_reference(const Dictionary& dictionary, std::string_view reference);

// The passes of expand_references for a reader that needs the signal only: a macro whose
// value has no signal word is dropped and counted, "$D" references stay, and a note with
// the count of dropped macros is appended.
std::string expand_references_ai_mode(const Dictionary& dictionary, std::string_view text);

}  // namespace brevora
