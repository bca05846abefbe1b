#include "plugins/plugin_common/quoted_strings.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_test_support.hpp"

namespace brevora {
namespace {

TEST(QuotedStrings, ANeedleCountsOnlyOutsideDoubleQuotedStrings) {
    const struct {
        std::string_view text;
        bool outside;
    } cases[] = {
        {"ERROR Traceback (most recent call last):", true},
        {R"({"level": "error", "exception": "Traceback (most recent call last):\n  File"})", false},
        // Escaped quotes stay inside the string; an escaped backslash does not escape the quote after it.
        {R"({"e": "say \"hi\" Traceback"})", false},
        {R"({"e": "a\\"} Traceback)", true},
        // After the string closes, and in a later occurrence outside it.
        {R"({"a": "x"} Traceback)", true},
        {R"({"e": "Traceback"} then Traceback)", true},
        // A quote left open ends with its line.
        {"msg=\"open\nTraceback", true},
        {"msg=\"open Traceback\nnext", false},
        // A backslash outside a string escapes nothing.
        {R"(path C:\ "Traceback")", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(occurs_outside_quoted_strings(c.text, "Traceback"), c.outside) << c.text;
    }
}

// With a line filter, an occurrence counts only on a line that the filter accepts; the quotes of
// the lines passed over still decide nothing, and those of the counted line still do.
TEST(QuotedStrings, ALineFilterPassesOverTheLinesOfAnotherForm) {
    constexpr auto outside_report = [](std::string_view line) noexcept { return !line.starts_with("E "); };
    const struct {
        std::string_view text;
        bool counted;
    } cases[] = {
        {"E   KeyError: 'port'", false},
        {"E   KeyError: 'port'\nTypeError: x", true},
        {"E   \"KeyError: 'port'\nmsg=\"TypeError: x\"", false},
        {"E   \"open\nmsg TypeError: x Error: y", true},
        {"x E Error: y", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(occurs_outside_quoted_strings(c.text, "Error: ", outside_report), c.counted) << c.text;
    }
}

// The rules read byte by byte from the start of the text, as three states, for comparison.
bool occurs_outside_by_every_byte(std::string_view text, std::string_view needle) {
    enum class State { Outside, Inside, Escaped } state = State::Outside;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (state == State::Outside && text.substr(i).starts_with(needle)) return true;
        const char c = text[i];
        if (c == '\n' || (state == State::Inside && c == '"')) {
            state = State::Outside;
        } else if (state == State::Inside) {
            state = c == '\\' ? State::Escaped : State::Inside;
        } else {
            state = state == State::Escaped || c == '"' ? State::Inside : State::Outside;
        }
    }
    return false;
}

TEST(QuotedStrings, LinesBeforeTheNeedleDecideNothing) {
    const std::vector<std::string> pieces = {"\"", "\\", "\n", "Tb", "Tb\"", "x", " ", "\\\n"};
    std::mt19937 random(20261213);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = testing_support::random_pieces(pieces, 14, random);
        ASSERT_EQ(occurs_outside_quoted_strings(text, "Tb"), occurs_outside_by_every_byte(text, "Tb")) << text;
    }
}

}  // namespace
}  // namespace brevora
