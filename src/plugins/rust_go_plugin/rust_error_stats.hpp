#pragma once
// The "[ERROR_STATS]" record of rustc output: each error code with how often it occurs, most
// frequent first (codes of equal count in order of first appearance), then the "error:" and
// "For more information" lines.

#include <string>
#include <string_view>

namespace brevora {

// '[ERROR_STATS] error[E0308] occurred 2 times; error: aborting due to ...; For more ...' and "\n";
// the empty text when the input holds no "error[E<digits>]" code.
std::string extract_error_code_stats(std::string_view text);

}  // namespace brevora
