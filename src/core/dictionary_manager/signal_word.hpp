#pragma once
// Whether a text carries a word that a reader must not miss ("error", "fail", ...);
// used to keep such macros when restoring for a model.

#include <string_view>

namespace brevora {

// True when the fully lower-cased text contains "error", "fail", "exception" or "warning".
bool contains_signal_word(std::string_view text);

}  // namespace brevora
