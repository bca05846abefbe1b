#pragma once
// How the git parsers read an output: its lines, each trimmed of Unicode white space, blank
// ones skipped (for_each_trimmed_line of core/utils/lines.hpp); and the result rule (no
// records: nothing).

#include <string_view>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/parser/git_parsers.hpp"

namespace brevora {

inline GitParseResult records_or_nothing(GitLines&& records) {
    if (records.empty()) return std::nullopt;
    return std::move(records);
}

inline gitline::RawLine raw_line(std::string_view text) { return gitline::RawLine{std::string(text)}; }

}  // namespace brevora
