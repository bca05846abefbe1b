// The weighted features of one content category: token to weight, iterated in the order in which
// the tokens were first inserted, so that sums over a model come out the same in every run.
#pragma once

#include <cstddef>
#include <functional>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brevora {

class TokenWeights {
public:
    using Entry = std::pair<const std::string, double>;

    TokenWeights() = default;
    TokenWeights(TokenWeights&&) noexcept = default;
    TokenWeights& operator=(TokenWeights&&) noexcept = default;
    TokenWeights(const TokenWeights&) = delete;
    TokenWeights& operator=(const TokenWeights&) = delete;

    const double* find(std::string_view token) const noexcept;
    double* find(std::string_view token) noexcept;
    // The token's weight slot; a token not held yet is inserted with the weight 0.0.
    double& operator[](std::string_view token);

    std::size_t size() const noexcept { return order_.size(); }
    bool empty() const noexcept { return order_.empty(); }

    // The (token, weight) entries in first-insertion order.
    auto entries() const noexcept {
        return order_ | std::views::transform([](const Entry* entry) -> const Entry& { return *entry; });
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };

    std::unordered_map<std::string, double, Hash, std::equal_to<>> weights_;
    std::vector<Entry*> order_;  // nodes of weights_, which stay put when the map rehashes or moves
};

}  // namespace brevora
