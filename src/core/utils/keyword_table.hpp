#pragma once
// A table of keyword rows searched in one pass: whether a text holds any keyword, and the first
// row, in table order, with a keyword anywhere in the text. Copies nothing; optionally ASCII case-blind.
//
// Build a fixed table once per process and share it:
//   const Lazy<KeywordTable> g_providers{[] { return KeywordTable({{"GITHUB_ACTIONS", "::group::"}, {"GITLAB_CI"}}); }};
//   if (auto row = g_providers->first_row(text)) ...   // 0 for the first row, 1 for the second

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/utils/literal_matcher.hpp"

namespace brevora {

enum class KeywordCase {
    Exact,
    // ASCII letters match either case; other bytes match exactly.
    AsciiInsensitive,
};

class KeywordTable {
public:
    using Row = std::initializer_list<std::string_view>;

    // Empty keywords are rejected with std::invalid_argument; a row may hold none (it never matches).
    explicit KeywordTable(std::initializer_list<Row> rows, KeywordCase letter_case = KeywordCase::Exact);
    explicit KeywordTable(const std::vector<std::vector<std::string_view>>& rows,
                          KeywordCase letter_case = KeywordCase::Exact);
    // A table of one row: the keywords of a constant list.
    explicit KeywordTable(std::span<const std::string_view> row, KeywordCase letter_case = KeywordCase::Exact);

    std::size_t row_count() const noexcept { return row_ends_.size(); }

    // Whether any keyword of any row occurs in the text.
    bool contains_any(std::string_view text) const { return matcher_.is_match(text); }

    // The lowest row index with a keyword anywhere in the text, whatever comes first in the text;
    // nothing when no keyword occurs. One scan, which stops early on a keyword of the first row.
    std::optional<std::size_t> first_row(std::string_view text) const;

private:
    // The keywords of all rows in table order, and where each row's keywords end in that list.
    struct Flat {
        std::vector<std::string_view> keywords;
        std::vector<std::size_t> row_ends;
    };
    template <class Rows>
    static Flat flatten(const Rows& rows);
    KeywordTable(Flat flat, KeywordCase letter_case);

    LiteralMatcher matcher_;               // every keyword, row after row
    std::vector<std::size_t> row_ends_;    // per row: one past the index of its last keyword
};

}  // namespace brevora
