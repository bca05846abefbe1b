#pragma once
// Where a diff parser stands in a hunk: the lines after an "@@" header that are content (a
// leading blank, "+" or "-"), which no other rule may read, whatever they look like.

#include <string_view>

#include "core/utils/unicode.hpp"

namespace brevora {

// A hunk runs from a line whose trimmed form begins with "@@" to the first line that is not blank
// and whose raw form (the line without its line end) begins with none of blank, "+", "-", "\".
// Inside it a raw line beginning with blank, "+" or "-" is content: " =====" and "---" are a
// context and a removed line, not a ruling or a file header.
class DiffHunkState {
public:
    // Whether `raw` is content of the open hunk; a line that ends the hunk closes it.
    bool is_content(std::string_view raw) noexcept {
        if (!in_hunk_) return false;
        if (!raw.empty() && (raw[0] == ' ' || raw[0] == '+' || raw[0] == '-')) return true;
        if (!raw.starts_with('\\') && !is_blank(raw)) in_hunk_ = false;
        return false;
    }

    // After the other rules read a line (trimmed): an "@@" line opens a hunk.
    void after(std::string_view trimmed) noexcept {
        if (trimmed.starts_with("@@")) in_hunk_ = true;
    }

private:
    bool in_hunk_ = false;
};

}  // namespace brevora
