/*
 * Checks the UTF-8 helpers by comparing their results with tables of hand-worked byte strings,
 * then by running them against each other on random bytes. The tables cover decoding from either
 * end, finding the first error, boundaries and slicing, counting, lossy repair, encoding and
 * iteration. One rule ties them together: a broken sequence counts as one character that spans its
 * longest well-started part, so decoding, counting, lossy output and iteration have to split the
 * same bytes at the same places. The random test relies on that rule and needs no expected values
 * of its own.
 */
#include "core/utils/utf8.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <ranges>
#include <random>
#include <string>
#include <vector>

namespace brevora {

// Checked at compile time, so an iterator that loses a forward-iterator requirement, such as
// default construction, equality or repeatable passes, stops the build instead of failing a test.
static_assert(std::forward_iterator<Utf8Chars::iterator>);
static_assert(std::ranges::forward_range<Utf8Chars>);

namespace {

// The expected result of one decode. The length is the number of bytes consumed and is set for
// invalid input too, because a caller steps forward by it after an error.
struct DecodeCase {
    std::string bytes;
    char32_t value;
    int length;
    bool valid;
};

TEST(Utf8Decode, DecodesValidAndReportsMaximalInvalidSubparts) {
    // An invalid length covers the bytes that could still begin a well-formed sequence, and is at
    // least 1. E2 82 is a good start of a three-byte character, so it gives 2. After E0 the next
    // byte must be A0 to BF, so E0 80 80 stops at once and gives 1.
    const std::vector<DecodeCase> cases = {
        {"A", U'A', 1, true},
        {"\xC3\xA9", U'\u00E9', 2, true},
        {"\xE2\x82\xAC", U'\u20AC', 3, true},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
        {"\x80", kReplacementChar, 1, false},              // lone continuation
        {"\xC0\x80", kReplacementChar, 1, false},          // overlong lead
        {"\xC1\xBF", kReplacementChar, 1, false},          // overlong lead
        {"\xE0\x80\x80", kReplacementChar, 1, false},      // overlong 3-byte
        {"\xED\xA0\x80", kReplacementChar, 1, false},      // surrogate
        {"\xF0\x80\x80\x80", kReplacementChar, 1, false},  // overlong 4-byte
        {"\xF4\x90\x80\x80", kReplacementChar, 1, false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", kReplacementChar, 1, false},
        {"\xFF", kReplacementChar, 1, false},
        {"\xE2\x82", kReplacementChar, 2, false},          // cut off by the end
        {"\xE2\x82" "A", kReplacementChar, 2, false},      // cut off by ASCII
        {"\xF0\x9F\x98", kReplacementChar, 3, false},
        {"\xC3", kReplacementChar, 1, false},
    };
    for (const auto& c : cases) {
        const DecodedChar d = decode_utf8(c.bytes, 0);
        EXPECT_EQ(d.value, c.value) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.valid, c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8Decode, DecodesTheLastCharacter) {
    // Looking back from the end can split broken text differently from reading forwards. For x E2
    // 82 the last character is the single byte 82 with length 1, while a forward decode at E2
    // takes both bytes as one error of length 2.
    const std::vector<DecodeCase> cases = {
        {"ab", U'b', 1, true},
        {"a\xC3\xA9", U'\u00E9', 2, true},
        {"\xE2\x82\xAC", U'\u20AC', 3, true},
        {"x\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
        {"a\x80", kReplacementChar, 1, false},
        {"\xA9", kReplacementChar, 1, false},
        {"x\xE2\x82", kReplacementChar, 1, false},
        {"\xC3\xA9\x80", kReplacementChar, 1, false},  // valid char followed by a stray byte
        {"\x80\x80\x80\x80\x80", kReplacementChar, 1, false},
    };
    for (const auto& c : cases) {
        const DecodedChar d = decode_last_utf8(c.bytes);
        EXPECT_EQ(d.value, c.value) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(d.valid, c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8Validation, FindsTheFirstErrorLikeAStrictDecoder) {
    // Both fields are empty for valid text. A set valid_up_to with an empty error_len means that
    // the text ends inside a sequence more bytes could complete; a set error_len is the size of an
    // error that no further input can mend.
    struct Case {
        std::string bytes;
        std::optional<std::size_t> valid_up_to;  // empty: valid text
        std::optional<std::size_t> error_len;
    };
    // For a E2 82 the error starts at 1 and has no length, because the third byte may still
    // arrive. With an x behind it the sequence is broken for good, so the length is 2. The sixteen
    // ASCII characters in the last case put the error at offset 16.
    const std::vector<Case> cases = {
        {"", std::nullopt, std::nullopt},
        {"plain ascii text longer than eight", std::nullopt, std::nullopt},
        {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt, std::nullopt},
        {"ab\xFF" "cd", 2, 1},
        {"a\xE2\x82", 1, std::nullopt},
        {"a\xE2\x82x", 1, 2},
        {"\xC3\xA9\xF0\x9F\x98", 2, std::nullopt},
        {"0123456789abcdef\xED\xA0\x80", 16, 1},
    };
    for (const auto& c : cases) {
        const auto error = find_utf8_error(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), !c.valid_up_to.has_value()) << testing::PrintToString(c.bytes);
        // This has to stop the test on a mismatch, because the lines below dereference the
        // expected offset whenever an error was found.
        ASSERT_EQ(error.has_value(), c.valid_up_to.has_value()) << testing::PrintToString(c.bytes);
        if (!error) continue;
        EXPECT_EQ(error->valid_up_to, *c.valid_up_to) << testing::PrintToString(c.bytes);
        EXPECT_EQ(error->error_len, c.error_len) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8Boundaries, ClassifiesEveryIndex) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";  // a, é, €
    // The characters start at 0, 1 and 3, and the end of the six bytes, index 6, is a boundary as
    // well. Indices 7 and 8 lie past the end and are not.
    const std::vector<bool> expected = {true, true, false, true, false, false, true, false, false};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(is_char_boundary(text, i), expected[i]) << i;
    }
    EXPECT_TRUE(is_char_boundary("", 0));
    EXPECT_FALSE(is_char_boundary("", 1));
}

TEST(Utf8Boundaries, FloorAndCeilMoveToTheNearestBoundary) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    // Index 2 lies inside é, which spans bytes 1 and 2, so it moves down to 1 or up to 3. Index 7
    // is past the end, and both directions clamp it to the size, 6.
    const std::vector<std::size_t> floors = {0, 1, 1, 3, 3, 3, 6, 6};
    const std::vector<std::size_t> ceils = {0, 1, 3, 3, 6, 6, 6, 6};
    for (std::size_t i = 0; i < floors.size(); ++i) {
        EXPECT_EQ(floor_char_boundary(text, i), floors[i]) << i;
        EXPECT_EQ(ceil_char_boundary(text, i), ceils[i]) << i;
    }
}

TEST(Utf8Slicing, CheckedSubstringReturnsWholeCharacters) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    // The second number is an end offset and not a count: 3 and 6 select the three bytes of €.
    EXPECT_EQ(substr_checked(text, 0, 3), "a\xC3\xA9");
    EXPECT_EQ(substr_checked(text, 3, 6), "\xE2\x82\xAC");
    EXPECT_EQ(substr_checked(text, 6, 6), "");
    EXPECT_EQ(substr_checked(text, 1), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(substr_checked("", 0, 0), "");
}

TEST(Utf8Slicing, CheckedSubstringThrowsOnCutsAndBadRanges) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    // An empty range is no excuse for a bad offset: 7 to 7 throws although it selects nothing. In
    // 3 to 1 both offsets are boundaries, so only their order makes it fail.
    const std::vector<std::pair<std::size_t, std::size_t>> bad = {
        {2, 6},  // begins inside é
        {0, 2},  // ends inside é
        {0, 5},  // ends inside €
        {4, 6},
        {0, 7},  // past the end
        {7, 7},
        {3, 1},  // reversed
    };
    for (const auto& [begin, end] : bad) {
        EXPECT_THROW(substr_checked(text, begin, end), Utf8BoundaryError) << begin << ".." << end;
    }
    EXPECT_THROW(substr_checked(text, 2), Utf8BoundaryError);
    EXPECT_THROW(substr_checked(text, 9), Utf8BoundaryError);
}

TEST(Utf8Counting, CountsCharactersAndTakesPrefixes) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    // Each invalid part counts as one character. E2 82 is a single cut-off sequence and counts 1,
    // while 80 80 is two stray bytes and counts 2.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
        {"0123456789abcdef\xC3\xA9", 17},
        {"a\xFF" "b", 3},
        {"\xE2\x82", 1},  // one truncated sequence
        {"\x80\x80", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(char_count(c.text), c.count) << testing::PrintToString(c.text);
    }

    // Ten bytes in four characters of 1, 2, 3 and 4 bytes. first_chars takes a number of
    // characters and prefix_floor a number of bytes, so the same argument 2 yields three bytes
    // from the first and one from the second.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(first_chars(text, 0), "");
    EXPECT_EQ(first_chars(text, 2), "a\xC3\xA9");
    EXPECT_EQ(first_chars(text, 3), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(first_chars(text, 4), text);
    EXPECT_EQ(first_chars(text, 100), text);
    EXPECT_EQ(first_chars("\xE2\x82" "x", 1), "\xE2\x82");

    EXPECT_EQ(prefix_floor(text, 0), "");
    EXPECT_EQ(prefix_floor(text, 2), "a");
    EXPECT_EQ(prefix_floor(text, 3), "a\xC3\xA9");
    // Byte 9 falls inside the last character, which spans bytes 6 to 9, so the prefix ends at 6.
    EXPECT_EQ(prefix_floor(text, 9), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(prefix_floor(text, 1000), text);
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    const std::string fffd = "\xEF\xBF\xBD";
    // ED A0 80 gives three replacements, not one: A0 may not follow ED, which leaves ED alone, and
    // the two continuation bytes then have no lead.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"h\xC3\xA9llo", "h\xC3\xA9llo"},
        // The standard example: a, F1 80 80, E1 80, C2, b, 80, c, 80 BF, d.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
        {"x\xE2\x82", "x" + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},
        {"\xC0\xAF", fffd + fffd},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_utf8_lossy(input), expected) << testing::PrintToString(input);
    }
}

TEST(Utf8Encode, PushesScalarValuesAndReplacesNonScalars) {
    // The values sit on both sides of each change in encoded length, for example 7FF with two
    // bytes and 800 with three. The NUL case needs the counting string constructor, since a plain
    // literal would give an empty string.
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {U'\0', std::string(1, '\0')},
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& [value, expected] : cases) {
        // The text already in the string shows that the encoder appends and does not overwrite.
        std::string out = "<";
        push_utf8(out, value);
        EXPECT_EQ(out, "<" + expected) << static_cast<std::uint32_t>(value);
    }
}

TEST(Utf8Iteration, YieldsCharactersWithOffsets) {
    const std::string text = "a\xC3\xA9\xFF\xE2\x82\xAC";
    std::vector<std::size_t> offsets;
    std::vector<char32_t> values;
    std::vector<bool> valid;
    for (const auto& item : Utf8Chars(text)) {
        offsets.push_back(item.offset);
        values.push_back(item.ch.value);
        valid.push_back(item.ch.valid);
    }
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 4}));
    EXPECT_EQ(values, (std::vector<char32_t>{U'a', U'\u00E9', kReplacementChar, U'\u20AC'}));
    EXPECT_EQ(valid, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(Utf8Chars("").begin(), Utf8Chars("").end());
}

// Random bytes, biased towards lead and continuation bytes, must never make a
// helper step out of the text, and the helpers must agree with each other.
TEST(Utf8Robustness, RandomBytesStayInBoundsAndConsistent) {
    // A fixed seed makes a failing round repeat. The remainder is used in place of a standard
    // distribution, whose results may differ between library implementations.
    std::mt19937 rng(12345);
    const std::vector<unsigned char> alphabet = {'a', ' ', 0x80, 0x9F, 0xA0, 0xBF, 0xC2, 0xC3, 0xDF,
                                                 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 12, '\0');
        for (char& c : text) c = static_cast<char>(alphabet[rng() % alphabet.size()]);

        std::size_t covered = 0;
        std::size_t count = 0;
        for (const auto& item : Utf8Chars(text)) {
            // Each item must start where the one before it ended, so the walk leaves no gap and no
            // overlap. The length checks stop the test before a zero or overlong step can distort
            // the sums.
            ASSERT_EQ(item.offset, covered);
            ASSERT_GE(item.ch.length, 1);
            ASSERT_LE(item.offset + item.ch.length, text.size());
            covered += item.ch.length;
            ++count;
        }
        EXPECT_EQ(covered, text.size());
        EXPECT_EQ(char_count(text), count);
        EXPECT_EQ(first_chars(text, count), text);

        const std::string lossy = to_utf8_lossy(text);
        EXPECT_TRUE(is_valid_utf8(lossy));
        // Every invalid part turns into exactly one replacement character, so the repair keeps the
        // character count.
        EXPECT_EQ(char_count(lossy), count);
        if (is_valid_utf8(text)) {
            EXPECT_EQ(lossy, text);
        }

        if (!text.empty()) {
            const DecodedChar last = decode_last_utf8(text);
            ASSERT_LE(last.length, text.size());
            // Only a valid last character can be compared with a forward decode, as the two
            // directions may split broken bytes differently. The length check above keeps the
            // subtraction from wrapping.
            if (last.valid) {
                EXPECT_EQ(decode_utf8(text, text.size() - last.length).value, last.value);
            }
        }
        // Runs one index past the end, so that clamping is covered too, also for an empty text.
        for (std::size_t i = 0; i <= text.size() + 1; ++i) {
            const std::size_t lo = floor_char_boundary(text, i);
            const std::size_t hi = ceil_char_boundary(text, i);
            EXPECT_TRUE(is_char_boundary(text, lo));
            EXPECT_TRUE(is_char_boundary(text, hi));
            EXPECT_LE(lo, hi);
        }
    }
}

}  // namespace
}  // namespace brevora
