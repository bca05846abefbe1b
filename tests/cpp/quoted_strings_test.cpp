#include "plugins/plugin_common/quoted_strings.hpp"

#include <gtest/gtest.h>

#include <string_view>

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

}  // namespace
}  // namespace brevora
