#pragma once
// The summary of "svn blame" ("annotate") output of more than 20 attributed lines: their count,
// the distinct authors and the largest revision-author groups.

#include <string>
#include <string_view>

namespace brevora {

// Every line after the first with at least two words counts under the key "r{rev} @{author}"
// (its first two words). Up to 20 such lines: the text unchanged. Else the first line, then
// "[ANNOTATE] {n} lines ({k} contributors: {first five names})" (names: the key's text after
// "@" up to the next "@", sorted by bytes, without repeats), the ten largest keys as
// "{key} ({count} lines)" (ties by key bytes) and "... and {m} more contributors" for the keys
// beyond ten; trimmed.
std::string compress_annotate(std::string_view text);

// compress_annotate through guard_no_inflation.
std::string compact_svn_blame_for_ai(std::string_view text);

}  // namespace brevora
