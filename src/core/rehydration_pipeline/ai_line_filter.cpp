/*
 * Filters text in two passes: the first marks the lines to keep in one flag per line, the second
 * writes the marked lines and replaces each gap with its count. Marking comes first because a
 * signal line also keeps the line before it, which a single forward pass would already have
 * counted as dropped.
 */
#include "core/rehydration_pipeline/ai_line_filter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// The needles are lower case, so the caller has to pass lowered text. Matching is by substring: "0
// failed" also counts as a signal.
bool is_signal_line(std::string_view lower) {
    return contains_any(lower, {"error", "warning", "fail", "fatal", "exception"});
}

bool is_information_line(std::string_view lower) {
    return contains_any(lower, {"branch", "commit", "exit code", "return code", "duration", "elapsed",
                                "cost time", "耗时"});
}

bool is_structure_line(std::string_view line) {
    return line.starts_with("==========") || line.starts_with("[Directories]") ||
           line.starts_with("[Semantic Logs]") || line.starts_with("Note: [T+") ||
           line.find("[Brevora AI Mode:") != std::string_view::npos ||
           (line.starts_with("$D") && line.find(": ") != std::string_view::npos);
}

void write_skip_note(std::string& out, std::size_t skipped) {
    if (skipped > 0) out += fmt::format("... [Brevora AI Mode: Skipped {} normal build lines] ...\n", skipped);
}

}  // namespace

std::string filter_ai_lines(std::string_view text) {
    const std::vector<std::string_view> all = split_lines(text);
    std::vector<bool> kept(all.size(), false);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Only the keyword tests read the lowered copy; the structure test gets the original line,
        // since markers such as "[Directories]" hold capitals.
        const std::string lower = to_unicode_lower(all[i]);
        if (is_signal_line(lower)) {
            if (i > 0) kept[i - 1] = true;
            kept[i] = true;
            if (i + 1 < all.size()) kept[i + 1] = true;
        } else if (is_information_line(lower) || is_structure_line(all[i])) {
            kept[i] = true;
        }
    }
    std::string out;
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!kept[i]) {
            ++skipped;
            continue;
        }
        // For the lines a, b, error, c, d this writes a note of 1, then b, error and c; the note
        // for d comes after the loop.
        write_skip_note(out, skipped);
        skipped = 0;
        out.append(all[i]).push_back('\n');
    }
    write_skip_note(out, skipped);
    return out;
}

}  // namespace brevora
