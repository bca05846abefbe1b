// TextIndex: numbers in order of first appearance, found again by text after the table grew
// and along shared probe paths, also for keys the caller hashes itself, reserved or cleared.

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
    // The index gets this callback with each insert and find, and reads the text behind a number
    // through it, so `texts[n]` must hold the text numbered n.
    const auto text_of = [&](std::size_t n) -> std::string_view { return texts[n]; };
    const auto insert = [&](std::string_view text) {
        const auto result = index.insert(text, text_of);
        // Only a new text is appended, which keeps positions and numbers in step. Appending the
        // repeated "b" as well would put it at position 2, where the empty text numbered 2
        // belongs.
        if (result.second) texts.emplace_back(text);
        return result;
    };
    EXPECT_EQ(index.find("a", text_of), std::nullopt);
    EXPECT_EQ(insert("b"), (std::pair<std::size_t, bool>{0, true}));
    EXPECT_EQ(insert("a"), (std::pair<std::size_t, bool>{1, true}));
    EXPECT_EQ(insert("b"), (std::pair<std::size_t, bool>{0, false}));
    // The empty text is a key like others. It gets 2, since the repeated "b" used up no number.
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
    // A step of 997 samples 101 texts from 0 to 99700. Inserting one again must report false, so
    // `texts` needs no append here.
    for (int i = 0; i < 100000; i += 997) {
        EXPECT_EQ(index.find("$P" + std::to_string(i), text_of), static_cast<std::size_t>(i));
        EXPECT_FALSE(index.insert("$P" + std::to_string(i), text_of).second);
    }
    EXPECT_EQ(index.find("$P100000", text_of), std::nullopt);
    // `std::to_string` writes no leading zero, so "$P1" was inserted but "$P01" was not.
    EXPECT_EQ(index.find("$P01", text_of), std::nullopt);
}

TEST(TextIndex, KeysWithOneHashAreToldApartByTheCaller) {
    // Every key hashes alike: the probe passes the others by asking the caller.
    const std::vector<int> keys = {7, 3, 9, 3, 7, 11};
    std::vector<int> numbered;
    TextIndex index;
    const auto insert = [&](int key) {
        // With the hash fixed at 42, only this predicate separates keys; it compares the key
        // stored under number n.
        const auto result = index.insert_hashed(42, [&](std::size_t n) { return numbered[n] == key; });
        if (result.second) numbered.push_back(key);
        return result.first;
    };
    std::vector<std::size_t> numbers;
    for (int key : keys) numbers.push_back(insert(key));
    EXPECT_EQ(numbers, (std::vector<std::size_t>{0, 1, 2, 1, 0, 3}));
    // Keys 100 to 139 are new and take numbers 4 to 43, while 11 must keep its 3.
    for (int i = 0; i < 40; ++i) insert(100 + i);  // the table grows past its first size
    EXPECT_EQ(index.find_hashed(42, [&](std::size_t n) { return numbered[n] == 11; }), 3u);
    EXPECT_EQ(index.find_hashed(42, [&](std::size_t n) { return numbered[n] == 5; }), std::nullopt);
}

TEST(TextIndex, ReservedAndClearedIndexesNumberAsAFreshOne) {
    std::vector<std::string> texts;
    const auto text_of = [&](std::size_t n) -> std::string_view { return texts[n]; };
    // Room for none, for fewer and for more than the 700 distinct texts.
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{5}, std::size_t{3000}}) {
        SCOPED_TRACE(reserved);
        TextIndex index;
        index.reserve(reserved);
        for (int round = 0; round < 2; ++round) {
            texts.clear();
            for (int i = 0; i < 1000; ++i) {
                // From i = 700 on, "t0" to "t299" come again, so 1000 inserts leave 700 entries.
                const std::string text = "t" + std::to_string(i % 700);
                const auto [number, added] = index.insert(text, text_of);
                if (added) texts.push_back(text);
                EXPECT_EQ(number, static_cast<std::size_t>(i % 700));
                EXPECT_EQ(added, i < 700);
            }
            EXPECT_EQ(index.size(), 700u);
            index.clear();
            // `texts` still holds "t1" here, so the miss must come from the cleared index itself.
            EXPECT_EQ(index.find("t1", text_of), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace brevora
