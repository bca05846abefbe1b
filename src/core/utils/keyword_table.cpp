/*
 * Joins all keyword rows into one list for a single matcher and keeps where each row ends, so the
 * index of a matched keyword can be turned back into its row. Every constructor passes through the
 * same flattening; a row lookup is then one matcher call and a binary search.
 */
#include "core/utils/keyword_table.hpp"

#include <algorithm>

namespace brevora {

namespace {

LiteralMatcherOptions matcher_options(KeywordCase letter_case) {
    return LiteralMatcherOptions{LiteralMatchKind::Standard, letter_case == KeywordCase::AsciiInsensitive};
}

}  // namespace

template <class Rows>
KeywordTable::Flat KeywordTable::flatten(const Rows& rows) {
    Flat flat;
    for (const auto& row : rows) {
        flat.keywords.insert(flat.keywords.end(), row.begin(), row.end());
        // An empty row repeats the previous end: rows of 2, 0 and 1 keywords give 2, 2, 3.
        flat.row_ends.push_back(flat.keywords.size());
    }
    return flat;
}

KeywordTable::KeywordTable(std::initializer_list<Row> rows, KeywordCase letter_case)
    : KeywordTable(flatten(rows), letter_case) {}

KeywordTable::KeywordTable(const std::vector<std::vector<std::string_view>>& rows, KeywordCase letter_case)
    : KeywordTable(flatten(rows), letter_case) {}

KeywordTable::KeywordTable(std::span<const std::string_view> row, KeywordCase letter_case)
    : KeywordTable(flatten(std::vector<std::span<const std::string_view>>{row}), letter_case) {}

KeywordTable::KeywordTable(Flat flat, KeywordCase letter_case)
    : matcher_(flat.keywords, matcher_options(letter_case)), row_ends_(std::move(flat.row_ends)) {}

std::optional<std::size_t> KeywordTable::first_row(std::string_view text) const {
    // Keyword indexes below this bound belong to row 0, which no later match can beat.
    const std::size_t first_row_end = row_ends_.empty() ? 0 : row_ends_.front();
    const std::optional<std::size_t> keyword = matcher_.lowest_pattern(text, first_row_end);
    if (!keyword) return std::nullopt;
    // The row whose keyword range holds the index: the first row ending after it.
    return static_cast<std::size_t>(std::upper_bound(row_ends_.begin(), row_ends_.end(), *keyword) -
                                    row_ends_.begin());
}

}  // namespace brevora
