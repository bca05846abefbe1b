#pragma once
// The patch list of "darcs log" and "darcs changes" as one summary line per patch and one line
// per changed file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// One patch of the list, its fields views into the text but the message. Setting a field again
// replaces it.
struct DarcsPatchRecord {
    std::string message;  // name and long comment, pieces joined by one blank
    std::vector<std::string_view> files;
    std::optional<std::string_view> hash;
    std::optional<std::string_view> author;
    std::optional<std::string_view> date;
};

// The echoed "darcs log" and "darcs changes" lines first, then per patch
// "CR:{date} OW:@{author} @{hash} CM:{message}" (the parts it has) and "  {file}" per changed
// file ("M ", "A ", "R ", "D " lines). A patch opens at "patch {hash}" (a header value of 19 bytes
// or more beginning with "20" is a date, cut at its 19th byte when that ends a character, else
// its first word is the hash) or, in a list without such headers, at "Author: {name}"; it runs to
// the line that opens the next one, which is read again (every line at most twice). A line
// outside every patch that reports a failure (has_vcs_error_word) is kept as "!{line}" in its
// place; other such lines are dropped. The input comes back when the result is not shorter.
std::string compact_darcs_changes_lines(std::string_view text);

}  // namespace brevora
