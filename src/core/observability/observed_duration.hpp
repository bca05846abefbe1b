#pragma once
// Durations as the observability figures keep them: whole seconds plus nanoseconds below one
// billion, added with carry. A sum whose seconds overflow 64 bits aborts the process.

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace brevora {

struct ObservedDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;  // below 1'000'000'000

    static ObservedDuration from(std::chrono::nanoseconds elapsed) noexcept {
        if (elapsed.count() < 0) return {};
        const auto count = static_cast<std::uint64_t>(elapsed.count());
        return {count / 1'000'000'000u, static_cast<std::uint32_t>(count % 1'000'000'000u)};
    }

    ObservedDuration& operator+=(const ObservedDuration& other) noexcept {
        std::uint64_t secs = 0;
        if (__builtin_add_overflow(seconds, other.seconds, &secs)) std::abort();
        std::uint32_t sum = nanos + other.nanos;  // both below 1e9: no wrap in 32 bits
        if (sum >= 1'000'000'000u) {
            sum -= 1'000'000'000u;
            if (__builtin_add_overflow(secs, std::uint64_t{1}, &secs)) std::abort();
        }
        seconds = secs;
        nanos = sum;
        return *this;
    }

    bool operator==(const ObservedDuration&) const = default;
};

}  // namespace brevora
