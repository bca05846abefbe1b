/*
 * Pins down how carriage returns are read, first within one line, then across whole texts. The
 * table-driven tests separate a carriage return that ends a line from one that overwrites it, and
 * from lone ones that end lines themselves. The last two tests check how the work is done: results
 * that can be borrowed allocate nothing, and a count split over a thread pool equals the count of
 * a single reading.
 */
#include "core/utils/carriage_returns.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.hpp"
#include "core/utils/pool_ranges.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {
namespace {

// The state keeps its spaces while the kept line is trimmed. An overwrite that leaves only spaces
// keeps nothing, yet an empty line is kept as an empty string.
struct LineCase {
    std::string line;
    bool overwritten;                 // has_overwriting_cr
    std::string state;                // terminal_line_state
    std::optional<std::string> kept;  // kept_terminal_line
};

TEST(CarriageReturnsTest, OnlyACarriageReturnWithTextAfterItOnItsLineRewritesIt) {
    const std::vector<LineCase> cases = {
        {"plain", false, "plain", "plain"},
        {"", false, "", ""},
        {"ends in cr\r", false, "ends in cr", "ends in cr"},
        {"two crs\r\r", false, "two crs", "two crs"},
        {"\r", false, "", ""},
        {"10%\r20%\r30%", true, "30%", "30%"},
        {"10%\r20%\r30%\r", true, "30%", "30%"},
        {"a\r  spaced word  ", true, "  spaced word  ", "spaced word"},
        {"word\r   ", true, "   ", std::nullopt},
        {"\rlead", true, "lead", "lead"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(has_overwriting_cr(c.line), c.overwritten);
        EXPECT_EQ(terminal_line_state(c.line), c.state);
        EXPECT_EQ(kept_terminal_line(c.line), c.kept);
    }
}

TEST(CarriageReturnsTest, OverwritesAcrossLines) {
    struct Case {
        std::string text;
        bool overwritten;
        std::string resolved;
    };
    // Text can change without any overwrite: in "a\r\r\nb" nothing follows the carriage returns on
    // their line, so the flag is false, yet both are dropped. The end of the text ends a line just
    // as a line feed does.
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", false, "a\nb\n"},
        {"a\r\r\nb", false, "a\nb"},
        {"a\nb\r", false, "a\nb"},
        {"a\rb\r\nc\r", true, "b\nc"},
        {"x\r\ny\rz\n", true, "x\nz\n"},
        {"\r\n\r\n", false, "\n\n"},
        {"no carriage return\n", false, "no carriage return\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(has_overwriting_cr(c.text), c.overwritten);
        EXPECT_EQ(with_overwrites_resolved(c.text).view(), c.resolved);
    }
}

// Only the "\r" of a CR LF line end is no part of a line as the lines are read.
TEST(CarriageReturnsTest, CarriageReturnsWithinLinesAreThoseOfNoCrLfEnd) {
    // This is stricter than has_overwriting_cr: "a\r\r\nb" and "a\nb\r" count here although
    // nothing is overwritten, because one carriage return in each has no line feed right after it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a\r\nb\r\n", false}, {"plain\n", false}, {"", false},        {"a\rb\n", true},
        {"a\r\r\nb", true},     {"a\nb\r", true},   {"\r\n\r", true}, {"x\r\ny\r\n\r\nz\rw", true},
    };
    for (const auto& [text, within] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(holds_carriage_return_within_lines(text), within);
    }
}

TEST(CarriageReturnsTest, LoneCarriageReturnsAfterTheLastLineFeedEndLines) {
    struct Case {
        std::string text;
        std::string read;
    };
    const std::vector<Case> cases = {
        {"machine h\rlogin u\rpassword p\r", "machine h\nlogin u\npassword p\n"},
        {"a\r\rb", "a\n\nb"},
        {"a\nb\r", "a\nb\n"},
        // Before the last line feed a carriage return stays, as the lines are read there.
        {"a\rb\nc\rd", "a\rb\nc\nd"},
        {"a\r\nb\n", "a\r\nb\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CowText read = with_lone_carriage_returns_as_line_feeds(c.text);
        EXPECT_EQ(read.view(), c.read);
        // A copy is made only when something was replaced; otherwise the result borrows the input.
        EXPECT_EQ(read.is_owned(), c.read != c.text);
    }
}

TEST(CarriageReturnsTest, ATextWithoutCarriageReturnsIsBorrowedWithoutAllocating) {
    const std::string text(4096, 'x');
    // Results go into locals and the counter is read again before the other checks, so that
    // allocations by the test macros can't be counted. The kept line does hold an overwrite, but
    // its result is a view into the literal.
    const std::size_t before = testing_support::allocation_count();
    const CowText resolved = with_overwrites_resolved(text);
    const bool overwritten = has_overwriting_cr(text);
    const std::optional<std::string_view> kept = kept_terminal_line("progress\r100%");
    EXPECT_EQ(testing_support::allocation_count(), before);
    EXPECT_FALSE(overwritten);
    EXPECT_EQ(kept, "100%");
    EXPECT_FALSE(resolved.is_owned());
}

// Read in ranges by the pool, a long text counts each CR LF once, also where a range ends
// between its two bytes, and no lone CR or LF.
TEST(CarriageReturnsTest, ALongTextReadByThePoolHasTheContentLengthOfOneReading) {
    ThreadPool pool(4);
    const std::string unit = "ab\r\ncd\r\re\nf\r";
    std::string text;
    while (text.size() < kPooledScanMinBytes + 64) text += unit;
    // With a single range the comparison below would prove nothing about joins. The 64 spare bytes
    // exceed the largest cut, 11, so each shortened text stays above kPooledScanMinBytes.
    ASSERT_GT(pool_ranges(text.size(), pool).size(), 1u);
    // The ranges end at other bytes of the unit for each length.
    for (std::size_t cut = 0; cut < unit.size(); ++cut) {
        const std::string_view part = std::string_view(text).substr(0, text.size() - cut);
        SCOPED_TRACE(part.size());
        EXPECT_EQ(content_length(part, pool), content_length(part));
    }
    // A CR LF counts as one, hence 3 for four bytes.
    EXPECT_EQ(content_length("a\r\nb", pool), 3u);
    EXPECT_EQ(content_length("", pool), 0u);
}

}  // namespace
}  // namespace brevora
