/*
 * Checks the converter that rewrites a bracketed UTC stamp at the start of a line as its distance
 * in milliseconds from a base, and shortens a "[Pipeline]" tag to "$PL". The converter carries
 * state from line to line: the first stamp that parses becomes the base, unless a source supplies
 * one, and it stays until reset. The order of lines within a test therefore matters. Lines with
 * nothing to convert come back as views of the input and leave the base unset.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/timestamp_converter/timestamp_converter.hpp"

namespace brevora {
namespace {

// The expected text holds for the row's place in its table, since the offset depends on the stamps
// before it.
struct ConvertCase {
    std::string line;
    std::string expected;
};

// Each table runs through one converter in order, so the base is the first parsed stamp.
void run_sequence(const std::vector<ConvertCase>& cases) {
    TimestampConverter converter;
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(converter.convert_line(c.line).view(), c.expected);
    }
}

TEST(TimestampConverterTest, OffsetsFromTheFirstStamp) {
    // The base stays at 10:30:00 even when earlier stamps follow, which gives negative offsets
    // such as "T+-1500ms". Fractions of a millisecond are cut toward zero: 10:29:59.9991 lies 0.9
    // ms before the base and gives 0, not -1.
    run_sequence({
        {"[2024-01-15T10:30:00Z] [Pipeline] Build started", "[T+0ms] $PL Build started"},
        {"[2024-01-15T10:30:01.250Z] done", "[T+1250ms] done"},
        {"[2024-01-15T10:29:58.500Z] earlier", "[T+-1500ms] earlier"},
        {"[2024-01-15T10:30:00.0009Z] sub-millisecond", "[T+0ms] sub-millisecond"},
        {"[2024-01-15T10:29:59.9991Z] truncated toward zero", "[T+0ms] truncated toward zero"},
        {"[2024-01-16T10:30:00Z]", "[T+86400000ms]"},
        {"[2024-01-15T10:30:02Z]    spaced out", "[T+2000ms] spaced out"},
    });
}

TEST(TimestampConverterTest, StampWithoutZoneIsReadAsUtc) {
    TimestampConverter converter;
    EXPECT_EQ(converter.convert_line("[2024-01-15T10:30:00] start").view(), "[T+0ms] start");
    // The fraction is read by its decimal place, so ".5" means 500 ms, not 5.
    EXPECT_EQ(converter.convert_line("[2024-01-15T10:30:00.5] later").view(), "[T+500ms] later");
    ASSERT_TRUE(converter.base().has_value());
    EXPECT_EQ(format_rfc3339(*converter.base()), "2024-01-15T10:30:00+00:00");
}

TEST(TimestampConverterTest, LinesThatStayUnchanged) {
    const std::vector<std::string> lines = {
        "",
        "[2024-01-15T10:30:00+02:00] zone offset",
        "[2024-01-15 10:30:00] space instead of T",
        "[INFO] something happened here",
        "[2024-01-15T10:30:00.123456789012Z] too long",
        "[2024-13-45T10:30:00Z] not a date at all",
        "[2024-01-15T10:30:00Z no closing bracket",
        "[T+] short",
        "plain text line without stamps",
        " [Pipeline] indented tag is not at the start",
        "[Pipeline",
    };
    TimestampConverter converter;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const CowText converted = converter.convert_line(line);
        // Not owned means that the line itself is handed back without a copy.
        EXPECT_FALSE(converted.is_owned());
        EXPECT_EQ(converted.view(), line);
        EXPECT_FALSE(converter.split_line(line).has_value());
    }
    // One converter saw all these lines, so a rejected stamp, such as the one with month 13, must
    // not have set the base on its way.
    EXPECT_FALSE(converter.base().has_value());
}

TEST(TimestampConverterTest, PipelineTagAlone) {
    // Whitespace after the tag becomes a single space, one is added where none stood, and with no
    // text left the result ends at "$PL".
    run_sequence({
        {"[Pipeline] build", "$PL build"},
        {"[Pipeline]", "$PL"},
        {"[Pipeline]   ", "$PL"},
        {"[Pipeline]x", "$PL x"},
        // A stamp that does not parse leaves the rest at the line start; no tag follows there.
        {"[2024-01-15T10:30:00+02:00] [Pipeline] x", "[2024-01-15T10:30:00+02:00] [Pipeline] x"},
    });
}

TEST(TimestampConverterTest, SplitLineGivesPrefixAndRest) {
    TimestampConverter converter;
    // The tab and space before the tag and the two spaces after it belong to neither part of the
    // result.
    auto split = converter.split_line("[2024-01-15T10:30:00Z]\t [Pipeline]  step one");
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->first, "[T+0ms] $PL");
    EXPECT_EQ(split->second, "step one");
    split = converter.split_line("[2024-01-15T10:30:00Z]");
    ASSERT_TRUE(split.has_value());
    // A stamp with nothing behind it still counts as a split, with an empty rest.
    EXPECT_EQ(split->first, "[T+0ms]");
    EXPECT_EQ(split->second, "");
}

TEST(TimestampConverterTest, StampBoundaries) {
    // The bracketed text may hold 28 bytes but not 29; the line needs 20 bytes.
    TimestampConverter converter;
    EXPECT_EQ(converter.convert_line("[2024-01-15T10:30:00.1234567Z] x").view(), "[T+0ms] x");  // 28
    EXPECT_EQ(converter.convert_line("[2024-01-15T10:30:00.12345678Z] x").view(),
              "[2024-01-15T10:30:00.12345678Z] x");  // 29
    TimestampConverter fresh;
    EXPECT_EQ(fresh.convert_line("[2024-01-15T10:30Z]").view(), "[2024-01-15T10:30Z]");  // 19 bytes
}

TEST(TimestampConverterTest, BaseIsKeptUntilReset) {
    TimestampConverter converter;
    // Called for its effect on the base; the converted text is not needed.
    converter.convert_line("[2030-06-01T00:00:00Z] a");
    converter.convert_line("[2020-06-01T00:00:00Z] b");
    // The base is the stamp seen first, not the earliest one.
    EXPECT_EQ(format_rfc3339(*converter.base()), "2030-06-01T00:00:00+00:00");
    converter.reset();
    EXPECT_FALSE(converter.base().has_value());
    EXPECT_EQ(converter.convert_line("[2020-06-01T00:00:00Z] b").view(), "[T+0ms] b");
}

TEST(TimestampConverterTest, CenturiesApartDoNotOverflow) {
    TimestampConverter converter;
    converter.convert_line("[1700-01-01T00:00:00Z] old");
    // The span is 200,883 days. In nanoseconds that is about 1.7e19, beyond the 9.2e18 that a
    // signed 64-bit count can hold, so the difference must not be taken in such a count.
    EXPECT_EQ(converter.convert_line("[2250-01-01T00:00:00Z] new").view(), "[T+17356291200000ms] new");
}

// A base given by a source is asked for once, at the first conversion, and only then: lines
// without a stamp never ask; a source without a base leaves the first stamp as the base.
TEST(TimestampConverterTest, BaseFromASourceIsAskedForAtTheFirstConversion) {
    const UtcTime base = *parse_rfc3339("2024-01-15T10:00:00Z");
    struct Case {
        std::optional<UtcTime> given;
        std::string first_offset;
    };
    for (const Case& c : {Case{base, "[T+1800000ms] a"}, Case{std::nullopt, "[T+0ms] a"}}) {
        int asked = 0;
        // The lambda refers to `asked` and `c`, so both have to outlive the converter.
        TimestampConverter converter([&] {
            ++asked;
            return c.given;
        });
        EXPECT_EQ(converter.convert_line("[Pipeline] no stamp").view(), "$PL no stamp");
        EXPECT_EQ(converter.convert_line("plain line of text").view(), "plain line of text");
        EXPECT_FALSE(converter.used_base().has_value());
        // Read after used_base() as well, so this also shows that looking at the base does not ask
        // the source.
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(converter.convert_line("[2024-01-15T10:30:00Z] a").view(), c.first_offset);
        EXPECT_EQ(converter.convert_line("[2024-01-15T10:30:01Z] b").view(),
                  c.given ? "[T+1801000ms] b" : "[T+1000ms] b");
        // Holds for the source without a base too: its empty answer is not asked for again at the
        // second stamp.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(format_rfc3339(*converter.used_base()),
                  c.given ? "2024-01-15T10:00:00+00:00" : "2024-01-15T10:30:00+00:00");
    }
}

}  // namespace
}  // namespace brevora
