#pragma once
// A cap on the size of expanded text for the calling thread, and on what expansion passes
// write in all: a record whose values refer to themselves would otherwise grow many-fold with
// every pass, or have its passes write far more than the text they leave.

#include <atomic>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brevora {

inline constexpr std::size_t kNoExpansionLimit = std::numeric_limits<std::size_t>::max();

// Thrown by reference expansion when a text it builds would exceed the active limit.
class ExpansionLimitExceeded : public std::runtime_error {
public:
    explicit ExpansionLimitExceeded(std::size_t limit);

    std::size_t limit() const noexcept { return limit_; }

private:
    std::size_t limit_;
};

// What a scope allows: the limit in bytes of every text expanded, and what the passes that
// read a text again and again (values that refer to themselves, run into each other or nest
// deeper than one reading reaches) may write in all, kPassWorkFactor times the limit: such
// passes may write far more than they leave, and the restored text alone would not bound them.
struct ExpansionAllowance {
    std::size_t limit = kNoExpansionLimit;
    std::size_t pass_bytes = kNoExpansionLimit;
    std::atomic<std::size_t> pass_bytes_written{0};
};

inline constexpr std::size_t kPassWorkFactor = 4;

// Sets the allowance of the calling thread for its lifetime and restores the previous one
// after. Everything that expands references on the thread meanwhile (plugins included)
// is held to it.
class ExpansionLimitScope {
public:
    explicit ExpansionLimitScope(std::size_t limit) noexcept;
    ~ExpansionLimitScope();
    ExpansionLimitScope(const ExpansionLimitScope&) = delete;
    ExpansionLimitScope& operator=(const ExpansionLimitScope&) = delete;

    // A scope that holds the calling thread to `shared`, the allowance of a scope on another
    // thread (the passes of both count together), or to none when it is null.
    static ExpansionLimitScope sharing(ExpansionAllowance* shared) noexcept { return ExpansionLimitScope(shared); }

private:
    explicit ExpansionLimitScope(ExpansionAllowance* shared) noexcept;

    ExpansionAllowance own_;
    ExpansionAllowance* previous_;
};

// The calling thread's limit in bytes; kNoExpansionLimit outside every scope.
std::size_t active_expansion_limit() noexcept;

// The calling thread's allowance, for a scope on another thread to share; null outside every scope.
ExpansionAllowance* active_expansion_allowance() noexcept;

// Counts `bytes` written by one expansion pass against the calling thread's allowance; throws
// ExpansionLimitExceeded once the passes have written more than it allows.
void charge_expansion_pass(std::size_t bytes);

// Throws ExpansionLimitExceeded when `size` bytes exceed `limit`.
inline void check_expansion_size(std::size_t size, std::size_t limit) {
    if (size > limit) [[unlikely]] throw ExpansionLimitExceeded(limit);
}

// Appends `piece` to `out` unless the result would exceed `limit`, which throws.
inline void append_within(std::string& out, std::string_view piece, std::size_t limit) {
    check_expansion_size(out.size() + piece.size(), limit);
    out.append(piece);
}

// Appends `count` copies of `c` unless the result would exceed `limit`, which throws; a count
// read from a damaged text cannot make it allocate beyond the limit.
inline void append_repeated_within(std::string& out, std::size_t count, char c, std::size_t limit) {
    if (count > limit || out.size() > limit - count) [[unlikely]] throw ExpansionLimitExceeded(limit);
    out.append(count, c);
}

}  // namespace brevora
