/*
 * Checks an index from tokens to row numbers that ignores the case of ASCII letters and of no
 * others. The tests fill it through try_emplace and ask it through find, then compare the lookups
 * for packed words with find, which serves as the reference. The last test looks at the hash
 * alone, since lookups can ignore case only if both spellings hash alike.
 */
#include "core/content_classifier/folded_token_index.hpp"

#include "core/content_classifier/packed_word.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brevora {
namespace {

TEST(FoldedTokenIndexTest, WordsMatchTokensIgnoringAsciiCaseOnly) {
    FoldedTokenIndex index;
    for (const char* token : {"error", "stacktrace", "größe", "a_b", "x", "exception12345678"}) {
        // The size before the insertion is the row, so the tokens get the rows 0 to 5 in the order
        // of the list.
        index.try_emplace(token, static_cast<std::uint32_t>(index.size()));
    }
    struct Case {
        const char* word;
        std::optional<std::uint32_t> row;
    };
    const std::vector<Case> cases = {
        {"error", 0u},
        {"ERROR", 0u},
        {"eRrOr", 0u},
        {"StackTrace", 1u},            // eight bytes and more
        {"größe", 2u},
        {"GRÖßE", std::nullopt},       // only ASCII letters fold
        {"GRößE", 2u},
        {"A_B", 3u},
        {"a-b", std::nullopt},
        {"X", 4u},
        {"EXCEPTION12345678", 5u},     // two full words and a tail
        {"exception1234567", std::nullopt},
        {"exception123456789", std::nullopt},
        {"errors", std::nullopt},
        {"erro", std::nullopt},
        {"", std::nullopt},
        {"@", std::nullopt},            // one below 'A'
        {"[", std::nullopt},            // one above 'Z'
    };
    for (const Case& c : cases) EXPECT_EQ(index.find(c.word), c.row) << c.word;
}

TEST(FoldedTokenIndexTest, SecondInsertOfATokenKeepsItsRow) {
    FoldedTokenIndex index;
    EXPECT_EQ(index.find("anything"), std::nullopt);  // empty index
    EXPECT_EQ(index.try_emplace("warn", 7), std::make_pair(std::uint32_t{7}, true));
    // "WARN" is the same token as "warn": the row stays 7, the 9 is dropped, and false reports
    // that nothing was inserted.
    EXPECT_EQ(index.try_emplace("WARN", 9), std::make_pair(std::uint32_t{7}, false));
    EXPECT_EQ(index.size(), 1u);
}

TEST(FoldedTokenIndexTest, ManyTokensSurviveGrowth) {
    FoldedTokenIndex index;
    constexpr std::uint32_t kTokens = 5000;
    for (std::uint32_t i = 0; i < kTokens; ++i) {
        EXPECT_TRUE(index.try_emplace("token" + std::to_string(i), i).second);
    }
    ASSERT_EQ(index.size(), kTokens);
    for (std::uint32_t i = 0; i < kTokens; ++i) {
        // Asking in capitals checks that case folding still holds after the index has grown.
        ASSERT_EQ(index.find("TOKEN" + std::to_string(i)), i);
    }
    EXPECT_EQ(index.find("token" + std::to_string(kTokens)), std::nullopt);
}

TEST(FoldedTokenIndexTest, PackedLookupsAgreeWithFind) {
    using namespace std::string_view_literals;
    FoldedTokenIndex index;
    // Tokens with NUL bytes need the sv suffix; a plain literal would end at its first NUL. They
    // also tell "ab" from "ab" padded with NULs, which a packed form could confuse.
    const std::string_view tokens[] = {
        "ab", "abcdefgh", "abcdefghi", "xbcdefghi", "\0ab"sv, "ab\0\0\0\0\0\0\0\0"sv, "caf\xc3\xa9", "a",
    };
    for (const std::string_view token : tokens) index.try_emplace(token, static_cast<std::uint32_t>(index.size()));
    const std::string_view words[] = {
        "ab", "AB", "abcdefgh", "ABCDEFGh", "abcdefghi", "XBCDEFGHI", "ybcdefghi", "zabcdefghi", "bcdefghi",
        "\0ab"sv, "ab\0\0\0\0\0\0\0\0"sv, "AB\0\0\0\0\0\0\0\0"sv, "b\0\0\0\0\0\0\0\0"sv, "CAF\xc3\xa9", "A", "abc",
    };
    for (const std::string_view word : words) {
        // find gives the expected row, so the list needs no rows of its own. A packable word goes
        // to find_packed, and a longer one to find_long.
        const std::optional<std::uint32_t> expected = index.find(word);
        if (is_packable_word(word)) {
            EXPECT_EQ(index.find_packed(pack_word(word)), expected) << word;
        } else if (word.size() > kPackedWordBytes) {
            // find_long takes the whole word along with its last kPackedWordBytes bytes already
            // packed.
            EXPECT_EQ(index.find_long(word, pack_word(word.substr(word.size() - kPackedWordBytes))), expected) << word;
        }
    }
    EXPECT_EQ(index.find("ab\0\0\0\0\0\0\0\0"sv), 5u);
    EXPECT_EQ(index.find("\0ab"sv), 4u);
    EXPECT_EQ(index.find("ybcdefghi"), std::nullopt);
}

TEST(FoldedTokenIndexTest, HashFoldsExactlyTheAsciiLetters) {
    // Each byte against the byte that differs from it in the case bit (0x20): the hashes agree
    // exactly for the ASCII letters, also in every position of an eight-byte word.
    for (int b = 0; b < 256; ++b) {
        // 'A' and 'a' differ in this bit and must agree, while '@' and the backtick differ in the
        // same bit and must not, as they are no letters.
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        for (std::size_t at = 0; at < 9; ++at) {
            // Nine bytes put the last position beyond a full eight-byte word, so the tail is
            // covered too.
            std::string word(9, 'q');
            std::string twin = word;
            word[at] = static_cast<char>(b);
            twin[at] = static_cast<char>(b ^ 0x20);
            EXPECT_EQ(FoldedTokenIndex::folded_hash(word) == FoldedTokenIndex::folded_hash(twin), letter)
                << "byte " << b << " at " << at;
        }
    }
}

}  // namespace
}  // namespace brevora
