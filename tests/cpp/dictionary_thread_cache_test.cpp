#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"

namespace brevora {
namespace {

// A thread remembers its latest registrations; what it remembers must never leak from one
// manager to another, from one kind to another, or disagree with the shared maps.
TEST(DictionaryThreadCacheTest, RepeatsKeepTheirManagerAndKind) {
    const std::string text = "/home/user/project/src/core";
    auto first = std::make_unique<DictionaryManager>();
    auto second = std::make_unique<DictionaryManager>();
    EXPECT_EQ(first->register_path("/opt/other/directory/here"), "$P1");
    EXPECT_EQ(first->register_path(text), "$P2");
    EXPECT_EQ(second->register_path(text), "$P1");  // the second manager's own numbering
    EXPECT_EQ(first->register_path(text), "$P2");
    EXPECT_EQ(second->register_path(text), "$P1");
    EXPECT_EQ(first->register_macro(text), "$M1");  // same text, other kind
    EXPECT_EQ(first->register_package(text), "$PK1");
    EXPECT_EQ(first->register_path(text), "$P2");
    // A manager made where a destroyed one was finds nothing of the old one.
    first.reset();
    auto third = std::make_unique<DictionaryManager>();
    EXPECT_EQ(third->register_macro(text), "$M1");
    EXPECT_EQ(third->register_path(text), "$P1");
    EXPECT_EQ(third->path_entries().find("$P1"), text);
}

TEST(DictionaryThreadCacheTest, LongTextsAndCollidingSlotsStayExact) {
    DictionaryManager manager;
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) texts.push_back("/src/directory" + std::to_string(i) + std::string(i % 150, 'x'));
    std::vector<std::string> refs;
    for (const std::string& text : texts) refs.push_back(manager.register_macro(text));
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            ASSERT_EQ(manager.register_macro(texts[i]), refs[i]) << i;
            ASSERT_EQ(manager.macro_entries().find(refs[i]), texts[i]);
        }
    }
}

TEST(DictionaryThreadCacheTest, ConcurrentThreadsAgreeOnEveryReference) {
    DictionaryManager manager;
    constexpr int kThreads = 8;
    constexpr int kTexts = 300;
    std::vector<std::vector<std::string>> seen(kThreads, std::vector<std::string>(kTexts));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < kTexts; ++i) {
                    const int k = (i + t * 37) % kTexts;  // every text, from a different start
                    std::string ref = manager.register_path("/workspace/module" + std::to_string(k) + "/src");
                    if (round > 0 && ref != seen[t][k]) ref = "changed";
                    seen[t][k] = ref;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int k = 0; k < kTexts; ++k) {
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][k], seen[0][k]) << k;
        EXPECT_EQ(manager.path_entries().find(seen[0][k]), "/workspace/module" + std::to_string(k) + "/src");
    }
}

}  // namespace
}  // namespace brevora
