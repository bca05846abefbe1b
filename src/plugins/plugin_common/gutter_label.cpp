/*
 * Finds the text that explains an error behind the span marks of a gutter line, and writes the
 * line again with that text alone. The label is a view into the given line, not a copy.
 */
#include "plugins/plugin_common/gutter_label.hpp"

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

bool is_span_mark(char c) noexcept {
    switch (c) {
        case '^': case '~': case '-': case '+': case '_': case '|': case '/': case '\\':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string_view gutter_label(std::string_view line) noexcept {
    const std::string_view gutter = trim_start(line);
    if (!gutter.starts_with('|')) return {};
    for (std::size_t i = 1; i < gutter.size();) {
        if (const std::size_t blank = white_space_length_at(gutter, i); blank > 0) {
            i += blank;
        } else if (is_span_mark(gutter[i])) {
            ++i;
        } else {
            // Marks written against the label belong to it ("->" suggested for ".").
            std::size_t word = i;
            while (word > 1 && is_span_mark(gutter[word - 1])) --word;
            // In "| ^ ->x" the scan stops at ">", steps back over "-" and gives "->x"; index 1 is
            // the floor, which keeps the gutter's own "|" out.
            return gutter.substr(word);
        }
    }
    return {};
}

void append_label_line(std::string_view line, std::string_view label, std::string& out) {
    out.append(line.substr(0, line.find('|') + 1)).append(" ").append(label);
}

}  // namespace brevora
