/*
 * Holds each thread to the allowance its thread-local pointer names; scopes swap that pointer and
 * put the old one back, so they must end in reverse order of creation, on their own thread.
 */
#include "core/dictionary_engine/expansion_limit.hpp"

#include <fmt/format.h>

#include "core/utils/numbers.hpp"

namespace brevora {

namespace {

thread_local ExpansionAllowance* thread_allowance = nullptr;

}  // namespace

ExpansionLimitExceeded::ExpansionLimitExceeded(std::size_t limit)
    : std::runtime_error(fmt::format("E_REHYDRATION_EXPANSION_LIMIT:{}", limit)), limit_(limit) {}

ExpansionLimitScope::ExpansionLimitScope(std::size_t limit) noexcept : previous_(thread_allowance) {
    own_.limit = limit;
    own_.pass_bytes = saturating_product(limit, kPassWorkFactor);
    thread_allowance = &own_;
}

ExpansionLimitScope::ExpansionLimitScope(ExpansionAllowance* shared) noexcept : previous_(thread_allowance) {
    // Only the pointer is taken, so a shared allowance must outlive this scope; own_ stays unused.
    thread_allowance = shared;
}

ExpansionLimitScope::~ExpansionLimitScope() { thread_allowance = previous_; }

std::size_t active_expansion_limit() noexcept {
    return thread_allowance != nullptr ? thread_allowance->limit : kNoExpansionLimit;
}

ExpansionAllowance* active_expansion_allowance() noexcept { return thread_allowance; }

void charge_expansion_pass(std::size_t bytes) {
    ExpansionAllowance* allowance = thread_allowance;
    if (allowance == nullptr || allowance->pass_bytes == kNoExpansionLimit) return;
    const std::size_t before = allowance->pass_bytes_written.fetch_add(bytes, std::memory_order_relaxed);
    // The first test keeps the subtraction from wrapping. With a limit of 100 the cap is 400:
    // after 300 bytes, 100 more pass and 101 throw.
    if (bytes > allowance->pass_bytes || before > allowance->pass_bytes - bytes) {
        throw ExpansionLimitExceeded(allowance->limit);
    }
}

}  // namespace brevora
