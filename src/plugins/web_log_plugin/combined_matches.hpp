#pragma once
// The combined-layout matches that one reading of a text's lines found, kept for a second
// reading of the same lines, so that each line is matched against that pattern once.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/web_log_plugin/common_layout_line.hpp"

namespace brevora {

class CombinedMatches {
public:
    // The fields the combined layout read on `line`, a line of the text after those kept
    // before it.
    void keep(std::string_view line, const CommonLayoutLine& fields) { found_.emplace_back(line, fields); }
    // The fields kept for `line`, the very view kept, or null. Lines are asked for in the
    // order they were kept; those passed are not asked for again.
    const CommonLayoutLine* find(std::string_view line) noexcept;

private:
    std::vector<std::pair<std::string_view, CommonLayoutLine>> found_;
    std::size_t next_ = 0;  // the first one not passed
};

}  // namespace brevora
