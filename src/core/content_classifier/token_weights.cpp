/*
 * Looks weights up by token and, on first insertion, records the token's map node so that entries
 * can be walked in that order.
 */
#include "core/content_classifier/token_weights.hpp"

namespace brevora {

const double* TokenWeights::find(std::string_view token) const noexcept {
    const auto it = weights_.find(token);
    return it == weights_.end() ? nullptr : &it->second;
}

double* TokenWeights::find(std::string_view token) noexcept {
    const auto it = weights_.find(token);
    return it == weights_.end() ? nullptr : &it->second;
}

double& TokenWeights::operator[](std::string_view token) {
    if (double* weight = find(token)) return *weight;
    const auto [it, inserted] = weights_.emplace(std::string(token), 0.0);
    // Reached only for a token not held before, so no node is listed twice.
    order_.push_back(&*it);
    return it->second;
}

}  // namespace brevora
