#include "core/utils/few_literals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {
namespace {

bool holds_any(std::string_view text, const std::vector<std::string_view>& literals) {
    return std::any_of(literals.begin(), literals.end(),
                       [text](std::string_view literal) { return text.find(literal) != std::string_view::npos; });
}

TEST(FewLiterals, FindsALiteralWhereverItStands) {
    const std::vector<std::string_view> literals = {"gcc", "g++", "make[", "CMake Error", "Test #"};
    const std::string filler(40, 'g');  // every place opens a literal's first byte
    for (const std::string_view literal : literals) {
        for (std::size_t at = 0; at <= filler.size(); ++at) {
            std::string text = filler;
            text.insert(at, literal);
            EXPECT_TRUE(contains_any_of_few(text, literals)) << text;
            // Cut short by one byte, the literal is gone.
            text.erase(at + literal.size() - 1, 1);
            EXPECT_EQ(contains_any_of_few(text, literals), holds_any(text, literals)) << text;
        }
    }
    EXPECT_FALSE(contains_any_of_few("", literals));
    EXPECT_FALSE(contains_any_of_few("g", literals));
    EXPECT_FALSE(contains_any_of_few(std::string(100, 'g') + "c", literals));
}

TEST(FewLiterals, AgreesWithASearchForEachLiteralOnRandomTexts) {
    // More distinct first pairs than are tested at once leave every place to the byte loop.
    const std::vector<std::vector<std::string_view>> lists = {
        {"ab", "ba", "abc"},
        {"aa", "ab", "ac", "ad", "ba", "bb", "bc", "bd", "ca", "cb", "cc", "cd", "da", "db", "dc", "dd", "abcd"},
        {"\xc3\xa9t", std::string_view("a\0b", 3), "dddd"},
    };
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_int_distribution<int> byte(0, 5);  // with a NUL byte and one beyond ASCII
    const char bytes[] = {'a', 'b', 'c', 'd', '\xc3', '\0'};
    for (int i = 0; i < 4000; ++i) {
        std::string text(static_cast<std::size_t>(length(rng)), ' ');
        for (char& c : text) c = bytes[byte(rng)];
        for (const auto& literals : lists) {
            EXPECT_EQ(contains_any_of_few(text, literals), holds_any(text, literals)) << text;
        }
    }
}

}  // namespace
}  // namespace brevora
