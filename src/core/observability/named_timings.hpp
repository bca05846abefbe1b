#pragma once
// The process-wide table of named timings: how often a named step ran and the total of the
// milliseconds it took. Fed by the text slicer's paragraph steps.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/utils/numbers.hpp"

namespace brevora {

struct NamedTiming {
    std::uint64_t count = 0;
    UInt128 total = 0;
};

// Adds one measurement of `elapsed` (whole milliseconds) under `name`.
void record_named_timing(std::string_view name, UInt128 elapsed);

// Adds `count` measurements totalling `total` at once; callers that time many small steps
// gather them locally and hand them over in one locked step.
void add_named_timings(std::string_view name, std::uint64_t count, UInt128 total);

// A copy of the entry of `name`, or nothing when it was never recorded (diagnostics, tests).
std::optional<NamedTiming> named_timing(std::string_view name);

}  // namespace brevora
