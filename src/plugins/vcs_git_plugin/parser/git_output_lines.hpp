#pragma once
// How the git parsers read an output: its lines, each trimmed of Unicode white space, blank
// ones skipped; and the result rule (no records: nothing).

#include <string_view>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/parser/git_parsers.hpp"

namespace brevora {

// Calls `on_line(trimmed)` for every line of `text` that is not blank.
template <class OnLine>
void for_each_trimmed_line(std::string_view text, OnLine&& on_line) {
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim(raw);
        if (!line.empty()) on_line(line);
    }
}

inline GitParseResult records_or_nothing(GitLines&& records) {
    if (records.empty()) return std::nullopt;
    return std::move(records);
}

inline gitline::RawLine raw_line(std::string_view text) { return gitline::RawLine{std::string(text)}; }

}  // namespace brevora
