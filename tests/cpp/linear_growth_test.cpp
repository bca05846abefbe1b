#include "linear_growth.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace brevora {
namespace {

// Counts, from every place in `text`, the letters after it: the square of the text's length.
std::size_t quadratic(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t start = 0; start < text.size(); ++start) {
        count += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), 'x'));
    }
    return count;
}

std::size_t linear(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), 'x')); }

std::string letters(std::size_t n) { return std::string(n, 'x'); }

TEST(LinearGrowth, ACostThatGrowsWithTheSquareOfTheInputFails) {
    const ::testing::AssertionResult result = testing_support::grows_linearly(5000, letters, quadratic);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("times as long as at n"), std::string::npos) << result.message();
}

TEST(LinearGrowth, ACostThatGrowsWithTheInputPasses) {
    EXPECT_TRUE(testing_support::grows_linearly(4 << 20, letters, linear));
}

// A table of a text whose work grows linearly and one whose work grows with its square.
std::vector<testing_support::NamedText> letters_and_pairs(testing_support::Scale scale) {
    return {{"letters", letters(scale(1 << 22))}, {"pairs", "pairs" + letters(scale(20000))}};
}

std::size_t linear_or_quadratic(const std::string& text) { return text.starts_with("pairs") ? quadratic(text) : linear(text); }

TEST(LinearGrowth, ATableNamesTheTextWhoseWorkGrowsFasterThanIt) {
    EXPECT_NONFATAL_FAILURE(testing_support::expect_each_text_handled_in_linear_time(letters_and_pairs, linear_or_quadratic),
                            "pairs");
}

}  // namespace
}  // namespace brevora
