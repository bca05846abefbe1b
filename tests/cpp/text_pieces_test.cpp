/*
 * Checks small text helpers that trim, cut, split and scan, mostly by running tables of inputs and
 * expected results through them. Expected views are compared by content, so these tables check
 * what a piece says, while the `lies_within` test checks where a view points. Line pieces are also
 * joined again over a range of counts, to show that no byte is lost or moved. The splitting test
 * goes through a small template that turns the result into a vector, so that a whole split can be
 * compared at once.
 */
#include "core/utils/text_pieces.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {
namespace {

TEST(TextPiecesTest, TrimRepeatsRemovesEveryRepetitionAtOneEnd) {
    struct Case {
        std::string_view text;
        std::string_view affix;
        std::string_view start;  // trim_start_repeats
        std::string_view end;    // trim_end_repeats
    };
    // Both functions run on each row, so a row also shows that the other end stays untouched. From
    // "aaa", trimming "aa" leaves one "a" at either end, and an empty affix leaves the text as it
    // is.
    const Case cases[] = {
        {"cd cd /src", "cd ", "/src", "cd cd /src"},
        {" cd /src", "cd ", " cd /src", " cd /src"},  // a blank in front keeps it
        {"[INFO][INFO] x", "[INFO]", " x", "[INFO][INFO] x"},
        {"x - done - done", " - done", "x - done - done", "x"},
        {"aaa", "aa", "a", "a"},  // whole repetitions only
        {"abab", "ab", "", ""},
        {"", "x", "", ""},
        {"text", "", "text", "text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_start_repeats(c.text, c.affix), c.start) << c.text;
        EXPECT_EQ(trim_end_repeats(c.text, c.affix), c.end) << c.text;
    }
}

TEST(TextPiecesTest, BetweenFirstAndSecondOccurrence) {
    struct Case {
        std::string_view text;
        std::string_view separator;
        std::optional<std::string_view> expected;
    };
    // An empty result differs from none: a separator that ends the text gives "", while a missing
    // or empty separator gives `nullopt`. In "x is a is b" the blanks belong to the separator, so
    // just "a" remains.
    const Case cases[] = {
        {"a.c:1: warning: unused x warning: again", "warning:", " unused x "},
        {"a.c:1: warning: unused", "warning:", " unused"},  // once: to the end
        {"ends with warning:", "warning:", ""},
        {"no separator", "warning:", std::nullopt},
        {"The C compiler identification is GNU 12.2.0", " is ", "GNU 12.2.0"},
        {"x is a is b", " is ", "a"},
        {"''", "'", ""},
        {"anything", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(between_first_and_second(c.text, c.separator), c.expected) << c.text;
}

TEST(TextPiecesTest, LiesWithinItsText) {
    const std::string_view text = "first line\nsecond";
    EXPECT_TRUE(lies_within(text.substr(6, 4), text));
    EXPECT_TRUE(lies_within(text, text));
    EXPECT_TRUE(lies_within(text.substr(text.size()), text));  // empty, at the end
    // The view covers bytes 6 to 17 of `text`, but the second argument ends at byte 10.
    EXPECT_FALSE(lies_within(text.substr(6), text.substr(0, 10)));  // runs past its end
    EXPECT_FALSE(lies_within(text.substr(0, 5), text.substr(6)));   // before its start
    // The copy has equal bytes in storage of its own, so the answer depends on addresses and not
    // on content.
    const std::string copy(text);
    EXPECT_FALSE(lies_within(copy, text));
}

TEST(TextPiecesTest, LinePiecesCutRightAfterLineFeeds) {
    struct Case {
        std::string_view text;
        std::size_t count;
        std::vector<std::string_view> pieces;
    };
    // The count is no promise of that many pieces: four line feeds with count 4 give two pieces. A
    // count of 0 gives the whole text as one piece.
    const Case cases[] = {
        {"", 4, {}},
        {"a\nb\nc", 2, {"a\nb\n", "c"}},
        {"a\nb\nc\n", 3, {"a\nb\n", "c\n"}},
        {"one long line", 5, {"one long line"}},  // a line is never split
        {"\n\n\n\n", 4, {"\n\n\n", "\n"}},
        {"x\ny", 0, {"x\ny"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_pieces(c.text, c.count), c.pieces) << c.text;
    }
    // Any text and count: the pieces make up the text, and all but the last end in a line feed.
    const std::string text = "alpha\nbeta gamma\n\ndelta\r\nepsilon zeta eta\ntheta";
    // The text has six lines, so counts from 7 to 11 ask for more pieces than there are lines to
    // cut.
    for (std::size_t count = 1; count < 12; ++count) {
        const std::vector<std::string_view> pieces = line_pieces(text, count);
        std::string joined;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            joined += pieces[k];
            if (k + 1 < pieces.size()) EXPECT_TRUE(pieces[k].ends_with('\n')) << count;
        }
        EXPECT_EQ(joined, text) << count;
    }
}

TEST(TextPiecesTest, FirstUnsignedWord) {
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> expected;
    };
    // One plus sign is accepted, and 18446744073709551615 is the largest value that fits 64 bits.
    // The literal is broken before "9" because a hex escape takes in all hex digits that follow
    // it.
    const Case cases[] = {
        {"Compiling 42 source files", 42},
        {"  +7 modules", 7},
        {"v1 -3 ++4 12a 5", 5},                      // signs, double plus and letters do not read
        {"18446744073709551616 9", 9},               // beyond 64 bits is no number
        {"18446744073709551615", 18446744073709551615u},
        {"tab\t8\xc2\xa0" "9", 8},                   // Unicode white space separates words
        {"", std::nullopt},
        {"no numbers here", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(first_unsigned_word(c.text), c.expected) << c.text;
}

// Copies the pieces into a vector, which `EXPECT_EQ` can compare with a list. The views outlive
// `split`; the callers here pass string literals, whose bytes last.
template <std::size_t N>
std::vector<std::string_view> pieces(std::string_view text, char separator = '|') {
    const SplitPieces<N> split = split_at_most<N>(text, separator);
    return {split.begin(), split.end()};
}

using Pieces = std::vector<std::string_view>;

TEST(TextPiecesTest, SplitAtMostKeepsFurtherSeparatorsInTheLastPiece) {
    // N is the largest number of pieces: after five separators the sixth piece takes the rest, its
    // "|" included.
    EXPECT_EQ(pieces<6>("$XC|C|cc|out.o|in.c|-O2 | x"), (Pieces{"$XC", "C", "cc", "out.o", "in.c", "-O2 | x"}));
    EXPECT_EQ(pieces<4>("$XC|CD|4|/a|b|c"), (Pieces{"$XC", "CD", "4", "/a|b|c"}));
    EXPECT_EQ(pieces<5>("$XC|B|4"), (Pieces{"$XC", "B", "4"}));
    // Separators at the end still open a piece, so two of them give two empty pieces after "a".
    EXPECT_EQ(pieces<3>("a||"), (Pieces{"a", "", ""}));
    EXPECT_EQ(pieces<2>("|"), (Pieces{"", ""}));
    // Empty text gives one empty piece, not an empty list.
    EXPECT_EQ(pieces<3>(""), (Pieces{""}));
    EXPECT_EQ(pieces<1>("a|b"), (Pieces{"a|b"}));
    EXPECT_EQ(pieces<4>("[INFO] 10:00 T-1 rest of it", ' '), (Pieces{"[INFO]", "10:00", "T-1", "rest of it"}));
    const auto split = split_at_most<3>("x|y");
    // The size is the number of pieces found, 2, and not the limit of 3. The assertion stops the
    // test before `split[1]` is read if the size is wrong.
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[1], "y");
}

}  // namespace
}  // namespace brevora
