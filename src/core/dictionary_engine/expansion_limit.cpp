#include "core/dictionary_engine/expansion_limit.hpp"

#include <fmt/format.h>

namespace brevora {

namespace {

thread_local std::size_t thread_expansion_limit = kNoExpansionLimit;

}  // namespace

ExpansionLimitExceeded::ExpansionLimitExceeded(std::size_t limit)
    : std::runtime_error(fmt::format("E_REHYDRATION_EXPANSION_LIMIT:{}", limit)), limit_(limit) {}

ExpansionLimitScope::ExpansionLimitScope(std::size_t limit) noexcept
    : previous_(thread_expansion_limit) {
    thread_expansion_limit = limit;
}

ExpansionLimitScope::~ExpansionLimitScope() { thread_expansion_limit = previous_; }

std::size_t active_expansion_limit() noexcept { return thread_expansion_limit; }

}  // namespace brevora
