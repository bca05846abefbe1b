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

TEST(TextPiecesTest, FirstUnsignedWord) {
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> expected;
    };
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

template <std::size_t N>
std::vector<std::string_view> pieces(std::string_view text, char separator = '|') {
    const SplitPieces<N> split = split_at_most<N>(text, separator);
    return {split.begin(), split.end()};
}

using Pieces = std::vector<std::string_view>;

TEST(TextPiecesTest, SplitAtMostKeepsFurtherSeparatorsInTheLastPiece) {
    EXPECT_EQ(pieces<6>("$XC|C|cc|out.o|in.c|-O2 | x"), (Pieces{"$XC", "C", "cc", "out.o", "in.c", "-O2 | x"}));
    EXPECT_EQ(pieces<4>("$XC|CD|4|/a|b|c"), (Pieces{"$XC", "CD", "4", "/a|b|c"}));
    EXPECT_EQ(pieces<5>("$XC|B|4"), (Pieces{"$XC", "B", "4"}));
    EXPECT_EQ(pieces<3>("a||"), (Pieces{"a", "", ""}));
    EXPECT_EQ(pieces<2>("|"), (Pieces{"", ""}));
    EXPECT_EQ(pieces<3>(""), (Pieces{""}));
    EXPECT_EQ(pieces<1>("a|b"), (Pieces{"a|b"}));
    EXPECT_EQ(pieces<4>("[INFO] 10:00 T-1 rest of it", ' '), (Pieces{"[INFO]", "10:00", "T-1", "rest of it"}));
    const auto split = split_at_most<3>("x|y");
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[1], "y");
}

}  // namespace
}  // namespace brevora
