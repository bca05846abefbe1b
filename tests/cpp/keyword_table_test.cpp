/*
 * Checks a keyword search that answers with the lowest index of a row holding a keyword found in
 * the text, or with nullopt. Hand-written cases pin row order, overlaps, letter case and empty
 * rows. Random tables are then compared with one find() per keyword, and a last test counts the
 * allocations of searches in a table shared through Lazy.
 */
#include "core/utils/keyword_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {
namespace {

TEST(KeywordTableTest, FirstRowIsTheLowestRowWithAKeywordAnywhere) {
    const KeywordTable table({{"terraform", "plan:"}, {"helm"}, {"ansible", "PLAY ["}});
    struct Case {
        const char* text;
        std::optional<std::size_t> row;
    };
    // "plan" finds nothing because the keyword includes the colon, while "xx plan: yy" reaches row
    // 0 through that row's second keyword.
    const Case cases[] = {
        {"PLAY [all] then helm then terraform", 0},  // table order wins over text order
        {"helm upgrade; PLAY [x]", 1},
        {"PLAY [web]", 2},
        {"Terraform", std::nullopt},  // exact case
        {"", std::nullopt},
        {"plan", std::nullopt},
        {"xx plan: yy", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.first_row(c.text), c.row) << c.text;
        // A hit in row 0 is still a hit, so has_value() decides here, not the index.
        EXPECT_EQ(table.contains_any(c.text), c.row.has_value()) << c.text;
    }
    EXPECT_EQ(table.row_count(), 3u);
}

TEST(KeywordTableTest, OverlappingKeywordsOfAnEarlierRowCount) {
    // "bc" ends inside "abc" and "cd" overlaps it: a scan of non-overlapping matches would miss both.
    const KeywordTable table({{"bc"}, {"abc"}, {"cd"}});
    EXPECT_EQ(table.first_row("xabcx"), 0u);
    const KeywordTable later({{"zz"}, {"cd"}, {"abc"}});
    // "abc" (row 2) ends first, and "cd" (row 1) shares its "c". A search that resumed after "abc"
    // would see only "d" and answer 2.
    EXPECT_EQ(later.first_row("abcd"), 1u);
}

TEST(KeywordTableTest, AsciiCaseInsensitiveTable) {
    const KeywordTable table({{"error"}, {"warning"}}, KeywordCase::AsciiInsensitive);
    EXPECT_EQ(table.first_row("WARNING then ErRoR"), 0u);
    EXPECT_EQ(table.first_row("Warning"), 1u);
    EXPECT_EQ(table.first_row("\xc3\x89RROR"), std::nullopt);  // only ASCII letters fold
}

TEST(KeywordTableTest, EmptyRowsAndEmptyTables) {
    // Empty rows match nothing but keep their index, so "b" stays row 1 and "c" row 3.
    const KeywordTable table({{}, {"b"}, {}, {"c"}});
    EXPECT_EQ(table.first_row("c b"), 1u);
    EXPECT_EQ(table.first_row("c"), 3u);
    const KeywordTable none(std::vector<std::vector<std::string_view>>{});
    EXPECT_EQ(none.first_row("anything"), std::nullopt);
    EXPECT_FALSE(none.contains_any("anything"));
    // An empty keyword would occur in every text, so the constructor refuses it.
    EXPECT_THROW(KeywordTable({{"a", ""}}), std::invalid_argument);
}

// Against a plain search of every keyword, on random texts over a small alphabet.
TEST(KeywordTableTest, AgreesWithAPlainSearch) {
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng(7);
    const std::string alphabet = "abcAB";
    auto random_text = [&](std::size_t max) {
        std::string s(rng() % (max + 1), ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::vector<std::string>> owned(1 + rng() % 5);
        for (auto& row : owned) {
            for (std::size_t k = rng() % 3; k > 0; --k) {
                std::string keyword = random_text(4);
                // random_text(4) can return an empty string, which the constructor would reject,
                // so "a" stands in.
                row.push_back(keyword.empty() ? "a" : keyword);
            }
        }
        // These views point into the strings of owned, which must stay unchanged while they are
        // used.
        std::vector<std::vector<std::string_view>> rows;
        for (const auto& row : owned) rows.emplace_back(row.begin(), row.end());
        for (KeywordCase letter_case : {KeywordCase::Exact, KeywordCase::AsciiInsensitive}) {
            const KeywordTable table(rows, letter_case);
            const bool fold = letter_case == KeywordCase::AsciiInsensitive;
            for (int t = 0; t < 20; ++t) {
                const std::string text = random_text(12);
                const std::string hay = fold ? to_ascii_lower(text) : text;
                std::optional<std::size_t> expected;
                // Stopping at the first row with a hit makes the expected value the lowest row.
                for (std::size_t r = 0; r < owned.size() && !expected; ++r) {
                    for (const std::string& keyword : owned[r]) {
                        if (hay.find(fold ? to_ascii_lower(keyword) : keyword) != std::string::npos) expected = r;
                    }
                }
                ASSERT_EQ(table.first_row(text), expected) << text;
            }
        }
    }
}

TEST(KeywordTableTest, ASharedTableSearchesWithoutAllocating) {
    static const Lazy<KeywordTable> table{
        [] { return KeywordTable({{"::group::"}, {"GITLAB_CI", "gitlab-runner"}}, KeywordCase::AsciiInsensitive); }};
    const std::string text(64 * 1024, 'x');
    table->first_row(text);  // builds the table
    const std::size_t before = testing_support::allocation_count();
    // Adding "" makes a fresh 64 KiB string, too long for in-place storage, which shows that the
    // counter does register an allocation.
    EXPECT_EQ(table->first_row(text + ""), std::nullopt);
    const std::size_t with_copy = testing_support::allocation_count();
    EXPECT_EQ(table->first_row("running on Gitlab-Runner 16"), 1u);
    EXPECT_TRUE(table->contains_any("x ::GROUP:: y"));
    EXPECT_EQ(testing_support::allocation_count(), with_copy);
    EXPECT_EQ(with_copy - before, 1u);  // only the test's own copy of the text
}

}  // namespace
}  // namespace brevora
