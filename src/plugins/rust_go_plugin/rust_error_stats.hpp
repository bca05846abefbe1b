#pragma once
// The "[ERROR_STATS]" record of rustc output: each error code with how often it occurs, most
// frequent first (codes of equal count in order of first appearance), then the "error:" and
// "For more information" lines. Over an input cut into slices, each code is counted once for the
// whole input: by the slice that holds its first line, with the input's count.

#include <string>
#include <string_view>

namespace brevora {

class WholeInput;

// Each error code of a whole text with its count and the hash of the line it first occurs on
// (as a slice shows that line: without terminal escapes, in its last state), one line per code
// sorted by code; derived once per input.
std::string error_code_census(std::string_view text);

// '[ERROR_STATS] error[E0308] occurred 2 times; error: aborting due to ...; For more ...' and "\n"
// for a slice; the empty text when it holds no "error[E<digits>]" code. With the whole input the
// slice is part of, the record names only the codes whose first line the slice holds, with the
// input's counts, and is empty when there is none.
std::string extract_error_code_stats(std::string_view text, const WholeInput* input = nullptr);

}  // namespace brevora
