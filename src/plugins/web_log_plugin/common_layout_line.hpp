#pragma once
// A line of the common access-log layout, or of the combined one (with referer and agent): read
// by hand where it is ASCII, exactly as the layout's pattern reads it, else by the pattern.

#include <optional>
#include <string_view>

#include "plugins/web_log_plugin/access_line_patterns.hpp"

namespace brevora {

// The fields of the line, views of it. `referer` and `ua` only in the combined layout; `tail`,
// the text after the last field and the white space before it, empty where there is none.
struct CommonLayoutLine {
    std::string_view ip, time, method, path, status, bytes, referer, ua, tail;
};

// The line as AccessLinePatterns::combined reads it, or nothing where it does not match.
std::optional<CommonLayoutLine> read_combined_line(const AccessLinePatterns& patterns, std::string_view line);
// The line as AccessLinePatterns::common reads it, or nothing where it does not match.
std::optional<CommonLayoutLine> read_common_line(const AccessLinePatterns& patterns, std::string_view line);

}  // namespace brevora
