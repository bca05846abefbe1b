/*
 * Splits and counts CSV cells, and shortens the text of log fields. Splitter and counter each scan
 * the line under the same quote rules, one building cells and the other only counting, so a change
 * to those rules must be made in both. The check for rows under a header relies on the counter
 * alone.
 */
#include "plugins/log_fields_common/log_fields.hpp"

#include <utility>

#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

std::vector<std::string> split_csv_line(std::string_view line) {
    std::vector<std::string> cells;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (!quoted) {
                quoted = true;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                // Steps over the second quote of the pair, which would otherwise be read as
                // closing the stretch.
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ',' && !quoted) {
            cells.emplace_back(trim(field));
            field.clear();
        } else {
            field += c;
        }
    }
    cells.emplace_back(trim(field));
    return cells;
}

namespace {

// The cells split_csv_line gives the line, and whether it ends inside quotes.
std::pair<std::size_t, bool> csv_cells_and_open_quote(std::string_view line) noexcept {
    // A doubled quote inside quotes leaves the stretch quoted, as two quotes that close and open
    // it again do: no "," stands between them.
    std::size_t cells = 1;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            ++cells;
        }
    }
    return {cells, quoted};
}

}  // namespace

std::size_t csv_cell_count(std::string_view line) noexcept { return csv_cells_and_open_quote(line).first; }

bool opens_csv_rows(std::size_t columns, std::string_view row) noexcept {
    const auto [cells, open_quote] = csv_cells_and_open_quote(row);
    // With 3 columns, a,"b counts 2 cells and passes because its open quote lets later lines
    // supply the rest; a,b also counts 2 but is complete, so it fails.
    return cells > 1 && (open_quote ? cells <= columns : cells == columns);
}

std::string compact_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::string_view word : whitespace_words(text)) {
        if (!out.empty()) out += ' ';
        out.append(word);
    }
    return out;
}

std::string compact_stream(std::string_view name) {
    const std::size_t first = name.find('/');
    if (first == std::string_view::npos) return std::string(name);
    const std::size_t second = name.find('/', first + 1);
    if (second == std::string_view::npos) return std::string(name);
    // Parts between the second and the last are dropped: "a/b/c/123456789" becomes "a/b/12345678".
    const std::string_view last = name.substr(name.rfind('/') + 1);
    constexpr std::size_t kKept = 8;
    const bool cut = last.size() > kKept && is_char_boundary(last, kKept);
    std::string out(name.substr(0, second + 1));
    out.append(cut ? last.substr(0, kKept) : last);
    return out;
}

std::string trim_to(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::string out(prefix_floor(text, limit));
    // The dots come on top of the limit: "abcdef" with limit 4 gives "abcd...", 7 bytes, so a
    // result may be longer than its input.
    out += "...";
    return out;
}

}  // namespace brevora
