#include "core/plugin_dispatcher/whole_input.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace brevora {
namespace {

std::atomic<int> g_size_derivations{0};
std::atomic<int> g_head_derivations{0};

// Slow enough that the other callers arrive while it runs.
std::string size_of(std::string_view text) {
    ++g_size_derivations;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::to_string(text.size());
}

std::string head_of(std::string_view text) {
    ++g_head_derivations;
    return std::string(text.substr(0, 4));
}

// Many slices ask at once: each function is derived once, and every caller sees its one value.
TEST(WholeInput, ConcurrentCallersShareOneDerivation) {
    const std::string text = "::group::Run tests\nSegmentation fault (core dumped)\n";
    const WholeInput whole(text);
    constexpr int kCallers = 16;
    std::barrier start(kCallers);
    std::vector<std::string_view> sizes(kCallers);
    std::vector<std::string_view> heads(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            if (i % 2 == 0) {  // half of them ask for the other value first
                sizes[i] = whole.derived(&size_of);
                heads[i] = whole.derived(&head_of);
            } else {
                heads[i] = whole.derived(&head_of);
                sizes[i] = whole.derived(&size_of);
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(g_size_derivations.load(), 1);
    EXPECT_EQ(g_head_derivations.load(), 1);
    for (int i = 0; i < kCallers; ++i) {
        EXPECT_EQ(sizes[i], std::to_string(text.size()));
        EXPECT_EQ(sizes[i].data(), sizes[0].data());  // the one value kept, not copies
        EXPECT_EQ(heads[i], "::gr");
        EXPECT_EQ(heads[i].data(), heads[0].data());
    }
    EXPECT_EQ(whole.text(), text);
}

}  // namespace
}  // namespace brevora
