#pragma once
// A cap on the size of expanded text for the calling thread: a record whose values refer
// to themselves would otherwise grow many-fold with every expansion pass.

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

// Sets the limit of the calling thread for its lifetime and restores the previous one
// after. Everything that expands references on the thread meanwhile (plugins included)
// is held to it.
class ExpansionLimitScope {
public:
    explicit ExpansionLimitScope(std::size_t limit) noexcept;
    ~ExpansionLimitScope();
    ExpansionLimitScope(const ExpansionLimitScope&) = delete;
    ExpansionLimitScope& operator=(const ExpansionLimitScope&) = delete;

private:
    std::size_t previous_;
};

// The calling thread's limit in bytes; kNoExpansionLimit outside every scope.
std::size_t active_expansion_limit() noexcept;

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
