#pragma once
// The whole input of one compression as the plugins of its slices may read it: a property of the
// whole text (whether a CI run failed) is derived once, by the first slice that asks, and shared.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace brevora {

// Shared by all worker threads of one compression; the text must outlive it.
class WholeInput {
public:
    // What a plugin derives from the whole text; the same function gives the same value.
    using Derive = std::string (*)(std::string_view text);

    explicit WholeInput(std::string_view text) noexcept : text_(text) {}
    WholeInput(const WholeInput&) = delete;
    WholeInput& operator=(const WholeInput&) = delete;

    std::string_view text() const noexcept { return text_; }

    // derive(text()), derived by the first caller of each function and kept for the others, who
    // wait for it: once per input, whatever the threads and the order of the slices.
    std::string_view derived(Derive derive) const;

private:
    std::string_view text_;
    mutable std::mutex mutex_;
    mutable std::map<Derive, std::string> derived_;  // nodes stay where they are: views stay valid
};

}  // namespace brevora
