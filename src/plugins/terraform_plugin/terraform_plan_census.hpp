#pragma once
// What a slice knows of the terraform plans of the whole input it was cut from: where each
// resource's block opens and closes, and each plan's counts and values known only after apply,
// found once per input, so that a plan cut into slices gets one plan record and a resource's
// lines are folded only inside its block, where that block closes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {
class WholeInput;
}  // namespace brevora

namespace brevora::terraform_plugin {

// A resource's block that closes: the numbers (from 1) of its header line, of the line that opens
// it ('+ resource "x" "y" {') and of the brace that closes it.
struct ResourceBlock {
    std::uint64_t header;
    std::uint64_t open;
    std::uint64_t close;
};

// A plan: the header of its first block that closes (0 when none does), its counts line (0 when
// it has none), the number of lines of its closed blocks whose value is known only after apply,
// and the record of its counts ("PLAN: +a ~c -d"; empty without a counts line).
struct PlanSummary {
    std::uint64_t head;
    std::uint64_t counts_line;
    std::uint64_t computed;
    std::string_view record;
};

// The census of a whole text (as slices show it: without terminal escapes), its lines numbered
// from 1. A block closes with the brace that terraform writes under the word "resource" of its
// opening line, after a header and with at least one line between, all of a block's forms, each
// closing line closing what the block opened (a heredoc's lines are its own); a plan ends with its counts line, a heading or terraform command line that opens
// another plan, or the end of the text. Derived once per input (WholeInput::derived).
std::string plan_census(std::string_view text);

// The blocks and plans that a slice's lines take part in.
class SlicePlans {
public:
    // Those of the slice's input, where it is known (with the number of the slice's first line in
    // it) and its lines agree with the slice's `lines`; else those of the slice's `text` alone.
    // None without `lines`.
    SlicePlans(const WholeInput* input, std::uint64_t start_line, std::string_view text,
               const std::vector<std::string_view>& lines);
    // The plans' records are views of the census: a copy would leave them behind.
    SlicePlans(const SlicePlans&) = delete;
    SlicePlans& operator=(const SlicePlans&) = delete;

    // The number of the slice's first line in the text the census was taken of.
    std::uint64_t first_line() const noexcept { return first_line_; }
    // The blocks that hold a line of the slice, and the plans whose head or counts line is one.
    const std::vector<ResourceBlock>& blocks() const noexcept { return blocks_; }
    const std::vector<PlanSummary>& plans() const noexcept { return plans_; }

private:
    // Takes the blocks and plans of `census` that the slice's `lines` lines, the first numbered
    // `first_line`, take part in; false when the census has fewer lines than that.
    bool take(std::string_view census, std::uint64_t first_line, std::size_t lines);
    bool agrees(const std::vector<std::string_view>& lines) const;

    std::string own_;  // the census of the slice alone, where the input's is not used
    std::uint64_t first_line_ = 1;
    std::vector<ResourceBlock> blocks_;
    std::vector<PlanSummary> plans_;
};

}  // namespace brevora::terraform_plugin
