// TextIndex: numbers in order of first appearance, found again by text after the table grew
// and along shared probe paths.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/utils/text_index.hpp"

namespace brevora {
namespace {

TEST(TextIndex, NumbersTextsInOrderOfFirstAppearance) {
    std::vector<std::string> texts;
    TextIndex index;
    const auto text_of = [&](std::size_t n) -> std::string_view { return texts[n]; };
    const auto insert = [&](std::string_view text) {
        const auto result = index.insert(text, text_of);
        if (result.second) texts.emplace_back(text);
        return result;
    };
    EXPECT_EQ(index.find("a", text_of), std::nullopt);
    EXPECT_EQ(insert("b"), (std::pair<std::size_t, bool>{0, true}));
    EXPECT_EQ(insert("a"), (std::pair<std::size_t, bool>{1, true}));
    EXPECT_EQ(insert("b"), (std::pair<std::size_t, bool>{0, false}));
    EXPECT_EQ(insert(""), (std::pair<std::size_t, bool>{2, true}));
    EXPECT_EQ(index.find("", text_of), 2u);
    EXPECT_EQ(index.size(), 3u);
}

TEST(TextIndex, FindsEveryTextAfterTheTableGrew) {
    std::vector<std::string> texts;
    TextIndex index;
    const auto text_of = [&](std::size_t n) -> std::string_view { return texts[n]; };
    for (int i = 0; i < 100000; ++i) {
        const std::string text = "$P" + std::to_string(i);
        ASSERT_TRUE(index.insert(text, text_of).second) << text;
        texts.push_back(text);
    }
    for (int i = 0; i < 100000; i += 997) {
        EXPECT_EQ(index.find("$P" + std::to_string(i), text_of), static_cast<std::size_t>(i));
        EXPECT_FALSE(index.insert("$P" + std::to_string(i), text_of).second);
    }
    EXPECT_EQ(index.find("$P100000", text_of), std::nullopt);
    EXPECT_EQ(index.find("$P01", text_of), std::nullopt);
}

}  // namespace
}  // namespace brevora
