#pragma once
// The shape shared by the compactors of the nodejs line driver: each takes the remaining lines,
// from the line that selected it to the end, and either compacts a run of them or declines.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevora::nodejs_plugin {

// The remaining lines of the text, the first being the line that selected the compactor.
using RemainingLines = std::span<const std::string_view>;

// A run compacted: its text, every line ending in "\n", and the input lines it took (at least 1).
struct Compaction {
    std::string text;
    std::size_t consumed = 0;
};

// A compactor's answer. A decline also says from how many of the first lines (at least the first)
// the compactor would decline again: a reason that holds for every later start inside the run it
// walked (no count found there), so the driver skips it there instead of walking the run again.
struct CompactorResult {
    std::optional<Compaction> compaction;
    std::size_t declined_lines = 1;

    static CompactorResult compacted(std::string text, std::size_t consumed) {
        return CompactorResult{Compaction{std::move(text), consumed}, 0};
    }
    // A decline whose reason may not hold from the next line on (a size comparison).
    static CompactorResult declined() { return CompactorResult{}; }
    // A decline whose reason holds from every start among the first `run` lines.
    static CompactorResult declined_throughout(std::size_t run) {
        return CompactorResult{std::nullopt, run > 1 ? run : 1};
    }
};

}  // namespace brevora::nodejs_plugin
