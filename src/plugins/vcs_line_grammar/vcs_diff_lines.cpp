/*
 * Sorts one diff line into a record by its beginning, leaving the hunk state to the caller.
 */
#include "plugins/vcs_line_grammar/vcs_diff_lines.hpp"

#include <string>

namespace brevora {

std::optional<VcsLine> unified_diff_line(std::string_view raw, std::string_view t) {
    if (t.starts_with("index ") || t.starts_with("--- ") || t.starts_with("+++ ")) return VcsLine::other(std::string(t));
    if (t.starts_with("@@")) return VcsLine::raw_line(std::string(t));
    // The sign is read from raw because trimming would remove a context line's leading blank.
    if ((raw.starts_with(' ') || raw.starts_with('+') || raw.starts_with('-')) && !t.starts_with("+++") &&
        !t.starts_with("---")) {
        return VcsLine::text_line(std::string(raw));
    }
    return std::nullopt;
}

}  // namespace brevora
