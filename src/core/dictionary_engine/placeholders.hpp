#pragma once
// The shared decompress steps of plugins that write dictionary references into their own
// compacted text: "$", upper-case ASCII letters, then digits, replaced by the resolved value.

#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

// Every leftmost, non-overlapping match of "\$[A-Z]*\d+" that the dictionary resolves, and that
// is not followed by a character that would continue a reference (reference_syntax.hpp), is
// replaced by its fully expanded value; every other byte is copied unchanged.
std::string rehydrate_placeholders(std::string_view text, const Dictionary& dictionary);

// The same for macro and path references only: "$M" or "$P" directly followed by digits
// ("$PK3" and "$C2" stay as written).
std::string rehydrate_macro_path_placeholders(std::string_view text, const Dictionary& dictionary);

// Whether rehydrate_placeholders (rehydrate_macro_path_placeholders) would replace anything:
// the same reading, without building the result. When not, they hand back the text as given.
bool holds_placeholder(std::string_view text, const Dictionary& dictionary) noexcept;
bool holds_macro_path_placeholder(std::string_view text, const Dictionary& dictionary) noexcept;

}  // namespace brevora
