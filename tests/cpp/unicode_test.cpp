/*
 * Pins down the text helpers for Unicode and ASCII: character classes, case mapping, comparison
 * and search without regard to case, trimming, and splitting at white space. Most tests are tables
 * of input and expected output, with characters beyond ASCII written as UTF-8 byte escapes. Two
 * rules run through them: the ASCII helpers leave bytes from 0x80 up unchanged, and the Unicode
 * helpers keep malformed bytes as ordinary content. The case-blind search is also compared with a
 * simple reference on generated texts.
 */
#include "core/utils/unicode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <ranges>
#include <string>
#include <tuple>
#include <vector>

namespace brevora {
namespace {

// A forward iterator can be copied and walked again over the same words, which a single-pass input
// iterator does not promise. Losing that property stops the build here.
static_assert(std::forward_iterator<WhitespaceWords::iterator>);
static_assert(std::ranges::forward_range<WhitespaceWords>);

// There is no column for alphanumeric, because the loop below derives it as alphabetic or numeric.
struct ClassCase {
    char32_t c;
    bool white_space;
    bool alphabetic;
    bool numeric;
    bool lower;
    bool upper;
};

TEST(UnicodeClasses, MatchThePropertiesOfTheCharacterDatabase) {
    // The classes overlap: the Roman numeral eight is alphabetic, numeric and uppercase at once.
    // Looking blank is not enough for white space either, as 0x200B and 0xFEFF show.
    const std::vector<ClassCase> cases = {
        {U' ', true, false, false, false, false},
        {U'\t', true, false, false, false, false},
        {0x0B, true, false, false, false, false},  // vertical tab
        {U'\r', true, false, false, false, false},
        {0x1C, false, false, false, false, false},  // file separator is not White_Space
        {0x85, true, false, false, false, false},
        {0xA0, true, false, false, false, false},
        {0x1680, true, false, false, false, false},
        {0x200A, true, false, false, false, false},
        {0x200B, false, false, false, false, false},  // zero width space
        {0x2028, true, false, false, false, false},
        {0x202F, true, false, false, false, false},
        {0x3000, true, false, false, false, false},
        {0xFEFF, false, false, false, false, false},
        {U'a', false, true, false, true, false},
        {U'Z', false, true, false, false, true},
        {U'5', false, false, true, false, false},
        {U'_', false, false, false, false, false},
        {U'-', false, false, false, false, false},
        {0xE9, false, true, false, true, false},    // é
        {0x3A3, false, true, false, false, true},   // Σ
        {0xAA, false, true, false, true, false},    // ª: Other_Lowercase
        {0x4E2D, false, true, false, false, false}, // 中
        {0x663, false, false, true, false, false},  // Arabic-Indic three (Nd)
        {0xB2, false, false, true, false, false},   // superscript two (No)
        {0x2167, false, true, true, false, true},   // Roman numeral eight (Nl)
        {0x1F600, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The code point is printed as a hexadecimal number, since C++20 deletes the output of
        // char32_t to a narrow stream.
        const auto code = static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(is_white_space(c.c), c.white_space) << std::hex << code;
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << code;
        EXPECT_EQ(is_numeric(c.c), c.numeric) << std::hex << code;
        EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.numeric) << std::hex << code;
        EXPECT_EQ(is_lowercase(c.c), c.lower) << std::hex << code;
        EXPECT_EQ(is_uppercase(c.c), c.upper) << std::hex << code;
    }
}

TEST(AsciiCase, MapsOnlyAsciiLetters) {
    // The bytes C3 80 are À, and setting the case bit in 80 would give A0 and so turn it into à.
    // The mapping must skip such bytes and still change the Z behind them.
    EXPECT_EQ(to_ascii_lower("MiXeD 123 \xC3\x80Z"), "mixed 123 \xC3\x80z");
    EXPECT_EQ(to_ascii_upper("mixed [x] \xC3\xA0z"), "MIXED [X] \xC3\xA0Z");
    // The four signs are the direct neighbours of the letter ranges: "@" and "[" enclose A to Z,
    // "`" and "{" enclose a to z. A range wrong by one at either end would change one of them.
    std::string in_place = "ABC@[`{";
    make_ascii_lower(in_place);
    EXPECT_EQ(in_place, "abc@[`{");
    make_ascii_upper(in_place);
    EXPECT_EQ(in_place, "ABC@[`{");
    EXPECT_EQ(to_ascii_lower('Q'), 'q');
    EXPECT_EQ(to_ascii_lower('['), '[');

    EXPECT_TRUE(eq_ignore_ascii_case("Content-Type", "content-TYPE"));
    EXPECT_FALSE(eq_ignore_ascii_case("abc", "abcd"));
    EXPECT_FALSE(eq_ignore_ascii_case("@", "`"));  // differ by the case bit but are not letters
    // The second bytes, A0 and 80, differ by the case bit alone, as "a" and "A" do, but they are
    // not ASCII letters and must match exactly.
    EXPECT_FALSE(eq_ignore_ascii_case("\xC3\xA0", "\xC3\x80"));

    EXPECT_TRUE(starts_with_ignore_ascii_case("GIT Log -3", "git log"));
    EXPECT_FALSE(starts_with_ignore_ascii_case("git", "git log"));
    EXPECT_TRUE(contains_ignore_ascii_case("git log --OneLine", "--oneline"));
    EXPECT_TRUE(contains_ignore_ascii_case("a-b --x", "--X"));
    EXPECT_FALSE(contains_ignore_ascii_case("- -oneline", "--oneline"));
    // An empty part is found in a text.
    EXPECT_TRUE(contains_ignore_ascii_case("x", ""));
    // In "cCONTAINER" the first byte already fits the start of the part, but the match begins one
    // byte later, so the search must go on after a failed start. "contain" is shorter than the
    // part sought and cannot hold it.
    const std::vector<std::tuple<std::string, std::string, bool>> containing = {
        {"Container ID  IMAGE", "container id", true}, {"cCONTAINER", "container", true},
        {"CcC", "cc", true},                          {"xconTaineR ", "container", true},
        {"contain", "container", false},              {"C\xC3\xA0", "c\xC3\x80", false},
        {"", "a", false},                             {"[@`", "`", true},
    };
    for (const auto& [text, part, expected] : containing) {
        EXPECT_EQ(contains_ignore_ascii_case(text, part), expected) << text << " / " << part;
    }
    EXPECT_TRUE(is_ascii_hex("09afAF"));
    EXPECT_FALSE(is_ascii_hex("0g"));
    // The empty text is rejected, although it holds no byte that is not a hex digit.
    EXPECT_FALSE(is_ascii_hex(""));
}

// The case-blind search agrees with a comparison at every place, on texts long enough for its
// wide steps and their last bytes: parts of two bytes and more at every offset, the bytes that
// differ from a letter only by the case bit ("@" and "`", "[" and "{"), and bytes beyond ASCII.
TEST(AsciiCase, ContainsIgnoringCaseAgreesWithEveryPlace) {
    const auto at_some_place = [](std::string_view text, std::string_view part) {
        // The sum is compared so that a part longer than the text gives no round at all; the
        // difference of the two unsigned sizes would wrap around.
        for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
            if (eq_ignore_ascii_case(text.substr(at, part.size()), part)) return true;
        }
        return part.empty();
    };
    // Eleven bytes are few enough for chance matches and near misses to be frequent. C3 and A0 are
    // drawn separately, so malformed sequences occur too.
    const std::string_view alphabet = "aAbB@`[{ \xC3\xA0";
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        // The high bits are used because the low bits of such a generator repeat after a short
        // period. The result lies between 0 and 32767.
        return (state >> 16) & 0x7fff;
    };
    for (int round = 0; round < 4000; ++round) {
        // Lengths run from 0 to 69 here and from 1 to 4 for the part, so some texts are shorter
        // than the part.
        std::string text(next() % 70, ' ');
        for (char& c : text) c = alphabet[next() % alphabet.size()];
        std::string part(1 + next() % 4, ' ');
        for (char& c : part) c = alphabet[next() % alphabet.size()];
        // Half the parts are taken from the text itself, in the other case where a letter.
        if (round % 2 == 0 && text.size() >= part.size()) {
            // A text of 10 bytes and a part of 3 give the starts 0 to 7. The size check above
            // keeps the subtraction from wrapping and the divisor above zero.
            part = text.substr(next() % (text.size() - part.size() + 1), part.size());
            for (char& c : part) c = is_ascii_alpha(c) ? static_cast<char>(c ^ 0x20) : c;
        }
        EXPECT_EQ(contains_ignore_ascii_case(text, part), at_some_place(text, part)) << text << " / " << part;
    }
}

TEST(AsciiClasses, WordBytesAndHtmlWhiteSpace) {
    for (const char c : std::string_view("azAZ09_")) EXPECT_TRUE(is_ascii_word_byte(c)) << c;
    for (const char c : std::string_view("-.:$ \x80\xC3")) EXPECT_FALSE(is_ascii_word_byte(c)) << c;
    for (const char c : std::string_view(" \t\n\f\r")) EXPECT_TRUE(is_html_white_space(c)) << int(c);
    // The vertical tab is no white space in HTML, though it is in the Unicode test above. Bytes
    // are printed as numbers because most of them would not be visible.
    for (const char c : std::string_view("\v\xA0\x85x")) EXPECT_FALSE(is_html_white_space(c)) << int(c);
}

TEST(UnicodeCase, UsesFullLocaleIndependentMappings) {
    // The result can be longer than the input: the two bytes of İ become three, an i and a
    // combining dot. Sigma depends on its place, taking the final form at the end of ΟΔΟΣ and the
    // medial form before the Α. Literals such as "A\xFF" "B" are split because a hex escape would
    // otherwise swallow the B as another digit.
    const std::vector<std::pair<std::string, std::string>> lower = {
        {"", ""},
        {"HELLO World 42", "hello world 42"},
        {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},                    // ÀÉÎ
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},    // ΟΔΟΣ: final sigma
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                    // ΣΑ: medial sigma
        {"\xC4\xB0X", "i\xCC\x87x"},                                                 // İ: no Turkish rule
        {"A\xFF" "B\xE2\x82", "a\xFF" "b\xE2\x82"},                                  // invalid bytes kept
    };
    for (const auto& [input, expected] : lower) {
        EXPECT_EQ(to_unicode_lower(input), expected) << testing::PrintToString(input);
    }
    // One letter may become two, as ß becomes SS. The single character dž becomes the full capital
    // DŽ and not the title form with a small z.
    const std::vector<std::pair<std::string, std::string>> upper = {
        {"stra\xC3\x9F" "e", "STRASSE"},
        {"\xC7\x86", "\xC7\x84"},  // dž -> DŽ
        {"i", "I"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
    };
    for (const auto& [input, expected] : upper) {
        EXPECT_EQ(to_unicode_upper(input), expected) << testing::PrintToString(input);
    }
}

TEST(Trim, RemovesWhiteSpaceAtTheRequestedEnds) {
    struct Case {
        std::string text;
        std::string both;
        std::string start;
        std::string end;
    };
    // Trimming at the end has to recognise whole characters backwards: U+3000 takes three bytes,
    // and a lone A0 or 85 is malformed text and stays. The long indentations of 16, 17 and 23
    // blanks fall on, just past and just short of a multiple of eight.
    const std::vector<Case> cases = {
        {"", "", "", ""},
        {" \t\r\n", "", "", ""},
        {" a b ", "a b", "a b ", " a b"},
        {"\xE3\x80\x80x\xC2\xA0", "x", "x\xC2\xA0", "\xE3\x80\x80x"},        // U+3000, U+00A0
        {"\xC2\x85x\xE2\x80\xA9", "x", "x\xE2\x80\xA9", "\xC2\x85x"},          // U+0085, U+2029
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B",             // U+200B is no space
         "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
        {"\xA0x\x85", "\xA0x\x85", "\xA0x\x85", "\xA0x\x85"},                  // bare bytes, not spaces
        {" x\xC2", "x\xC2", "x\xC2", " x\xC2"},                                // truncated sequence
        {"\x80 x \x80", "\x80 x \x80", "\x80 x \x80", "\x80 x \x80"},
        {"\xE3\x80\x80", "", "", ""},
        {"x", "x", "x", "x"},
        {"\x0bx\x0c", "x", "x\x0c", "\x0bx"},                                   // VT and FF
        {"\x1fx\x7f", "\x1fx\x7f", "\x1fx\x7f", "\x1fx\x7f"},                    // control bytes, no spaces
        {" \xC2\xA0x", "x", "x", " \xC2\xA0x"},
        {"x\xC2\xA0 ", "x", "x\xC2\xA0 ", "x"},
        // Indentation longer than a word of eight blanks, ending in other white space or not.
        {"        x", "x", "x", "        x"},
        {"         \tx ", "x", "x ", "         \tx"},
        {std::string(16, ' ') + "\xE3\x80\x80 x", "x", "x", std::string(16, ' ') + "\xE3\x80\x80 x"},
        {std::string(17, ' ') + "\xC2x", "\xC2x", "\xC2x", std::string(17, ' ') + "\xC2x"},
        {std::string(23, ' '), "", "", ""},
        {std::string(7, ' ') + "\x80" + std::string(9, ' '), "\x80", "\x80" + std::string(9, ' '),
         std::string(7, ' ') + "\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.text), c.both) << testing::PrintToString(c.text);
        EXPECT_EQ(trim_start(c.text), c.start) << testing::PrintToString(c.text);
        EXPECT_EQ(trim_end(c.text), c.end) << testing::PrintToString(c.text);
        // A text counts as blank exactly when trimming both ends leaves nothing, so no separate
        // column is needed.
        EXPECT_EQ(is_blank(c.text), c.both.empty()) << testing::PrintToString(c.text);
    }
}

TEST(Trim, ResultIsAViewIntoTheInput) {
    // The text has a name because the trimmed view points into it and would dangle if it were a
    // temporary.
    const std::string text = "  word  ";
    const std::string_view trimmed = trim(text);
    EXPECT_EQ(trimmed.data(), text.data() + 2);
    EXPECT_EQ(trimmed.size(), 4u);
}

TEST(Trim, ByteSetVariants) {
    EXPECT_EQ(trim_spaces_tabs(" \t a\tb \t"), "a\tb");
    // Line feeds are not in this set, so they also protect the text between them.
    EXPECT_EQ(trim_spaces_tabs("\na\n"), "\na\n");
    EXPECT_EQ(trim_start_spaces_tabs("\t x "), "x ");
    EXPECT_EQ(trim_end_spaces_tabs("\t x "), "\t x");
    EXPECT_EQ(trim_spaces_tabs(" \t "), "");

    EXPECT_EQ(trim_any("\r\nx\r\n", "\r\n"), "x");
    EXPECT_EQ(trim_end_any("a\r\r", "\r"), "a");
    // The second argument is a set of bytes and not a sequence: all three bytes after "a" go,
    // though they are not whole pairs of CR LF.
    EXPECT_EQ(trim_end_any("a\n\r\n", "\r\n"), "a");
    EXPECT_EQ(trim_start_any("\"\"q\"", "\""), "q\"");
    EXPECT_EQ(trim_any("\r\r", "\r"), "");
    EXPECT_EQ(trim_any("abc", ""), "abc");
}

TEST(WhitespaceSplit, SplitsAtRunsOfWhiteSpace) {
    // Runs of white space count as one break, and white space at either end adds no empty word.
    // Malformed bytes stay inside their word.
    const std::vector<std::pair<std::string, std::vector<std::string_view>>> cases = {
        {"", {}},
        {" \t\n ", {}},
        {"one", {"one"}},
        {" a  b\tc\r\n", {"a", "b", "c"}},
        {"a\xE3\x80\x80" "b\xC2\xA0" "c", {"a", "b", "c"}},
        {"a\xE2\x80\x8B" "b", {"a\xE2\x80\x8B" "b"}},
        {"a\xFF b\xE2\x82", {"a\xFF", "b\xE2\x82"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(split_whitespace(text), expected) << testing::PrintToString(text);
    }
}

TEST(WhitespaceSplit, IteratorReportsOffsets) {
    const std::string text = "  ab \xE3\x80\x80 cd";
    std::vector<std::size_t> offsets;
    const WhitespaceWords words(text);
    for (auto it = words.begin(); it != words.end(); ++it) offsets.push_back(it.offset());
    // Offsets count bytes and not characters: "ab" starts at 2, a blank is at 4, U+3000 fills 5 to
    // 7, another blank is at 8, and "cd" starts at 9.
    EXPECT_EQ(offsets, (std::vector<std::size_t>{2, 9}));
}

}  // namespace
}  // namespace brevora
