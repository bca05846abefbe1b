#include "plugins/terraform_plugin/terraform_plan_census.hpp"

#include <algorithm>
#include <optional>
#include <ranges>

#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/packed_numbers.hpp"
#include "plugins/terraform_plugin/terraform_plan_lines.hpp"

namespace brevora::terraform_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::terraform_plugin::methods";

// The census opens with three numbers: the text's lines, its blocks, its plans; then three
// numbers per block and five per plan (head, counts line, computed, and where its record stands
// among the records that close the census); the records follow.
constexpr std::size_t kBlockNumbers = 3;
constexpr std::size_t kPlanNumbers = 5;

// A block being read: its header and opening lines, the column of its closing brace, its values
// known only after apply so far, the marker of a heredoc it is inside, and how many of its nested
// blocks, lists and calls are open.
struct OpenBlock {
    std::uint64_t header;
    std::uint64_t open;
    std::size_t column;
    std::uint64_t computed = 0;
    std::string_view heredoc;
    std::size_t depth = 0;
};

// A plan being read, and its record once its counts line is read.
struct PlanBeingRead {
    std::uint64_t head = 0;
    std::uint64_t computed = 0;
};

class CensusTaker {
public:
    void read(std::uint64_t number, std::string_view written) {
        const std::string_view trimmed = trim(written);
        if (block_ && in_block(number, written, trimmed)) return;
        if (trimmed.empty()) {
            header_.reset();
            return;
        }
        if (is_resource_header(trimmed)) {
            header_ = number;
            return;
        }
        if (header_ && is_header_note(trimmed)) return;
        if (header_ && is_resource_line(trimmed)) {
            block_ = OpenBlock{*header_, number, closing_column(written), 0, {}, 0};
            header_.reset();
            return;
        }
        header_.reset();
        // Terraform writes its counts at the line's start: an indented one is quoted (a commit
        // message's).
        if (written.starts_with("Plan:")) {
            if (std::string record = plan_record(trimmed); !record.empty()) return end_plan(number, record);
        }
        if (opens_plan(trimmed)) end_plan(0, {});
    }

    std::string census(std::uint64_t lines) {
        end_plan(0, {});
        std::string out;
        out.reserve((3 + blocks_.size() * kBlockNumbers + plans_.size()) * kPackedNumberSize + records_.size());
        append_packed_number(out, lines);
        append_packed_number(out, blocks_.size());
        append_packed_number(out, plans_.size() / kPlanNumbers);
        for (const ResourceBlock& block : blocks_) {
            append_packed_number(out, block.header);
            append_packed_number(out, block.open);
            append_packed_number(out, block.close);
        }
        for (const std::uint64_t number : plans_) append_packed_number(out, number);
        out += records_;
        return out;
    }

private:
    // Reads a line of the open block; false when the line ends the block unclosed (it is then
    // read afresh).
    bool in_block(std::uint64_t number, std::string_view written, std::string_view trimmed) {
        OpenBlock& block = *block_;
        if (trimmed.empty()) return true;
        if (!block.heredoc.empty()) {
            if (without_sign(trimmed) == block.heredoc) block.heredoc = {};
            return true;
        }
        const std::size_t column = indentation(written);
        // Terraform writes at least one line in a block: a brace right under its opening closes
        // something else.
        if (column == block.column && trimmed == "}" && number > block.open + 1) {
            blocks_.push_back({block.header, block.open, number});
            if (plan_.head == 0) plan_.head = block.header;
            plan_.computed += block.computed;
            block_.reset();
            return true;
        }
        // A closing line closes what the block opened: one that closes nothing is no block's.
        const int nesting = block_nesting(trimmed);
        if (column <= block.column || !is_block_line(trimmed) || (nesting < 0 && block.depth == 0)) {
            block_.reset();
            return false;
        }
        block.depth += nesting;
        if (contains(trimmed, "(known after apply)")) ++block.computed;
        block.heredoc = heredoc_marker(trimmed);
        return true;
    }

    void end_plan(std::uint64_t counts_line, std::string_view record) {
        if (plan_.head != 0 || counts_line != 0) {
            for (const std::uint64_t number : {plan_.head, counts_line, plan_.computed,
                                               static_cast<std::uint64_t>(records_.size()),
                                               static_cast<std::uint64_t>(record.size())}) {
                plans_.push_back(number);
            }
            records_ += record;
        }
        plan_ = {};
    }

    std::optional<std::uint64_t> header_;  // a header line waiting for its block's opening
    std::optional<OpenBlock> block_;
    PlanBeingRead plan_;
    std::vector<ResourceBlock> blocks_;
    std::vector<std::uint64_t> plans_;  // kPlanNumbers per plan
    std::string records_;
};

// The census's plan `index`.
PlanSummary plan_at(std::string_view census, std::size_t index) {
    const std::size_t blocks = packed_number_at(census, 1);
    const std::size_t plans = packed_number_at(census, 2);
    const std::size_t at = 3 + blocks * kBlockNumbers + index * kPlanNumbers;
    const std::size_t records = (3 + blocks * kBlockNumbers + plans * kPlanNumbers) * kPackedNumberSize;
    return {packed_number_at(census, at), packed_number_at(census, at + 1), packed_number_at(census, at + 2),
            census.substr(records + packed_number_at(census, at + 3), packed_number_at(census, at + 4))};
}

ResourceBlock block_at(std::string_view census, std::size_t index) {
    const std::size_t at = 3 + index * kBlockNumbers;
    return {packed_number_at(census, at), packed_number_at(census, at + 1), packed_number_at(census, at + 2)};
}

// The first of `count` items, in ascending order of `key`, whose key is at least `wanted`.
template <class Key>
std::size_t first_from(std::size_t count, std::uint64_t wanted, Key&& key) {
    return *std::ranges::partition_point(std::views::iota(std::size_t{0}, count),
                                         [&](std::size_t k) { return key(k) < wanted; });
}

}  // namespace

std::string plan_census(std::string_view text) {
    const DiagSpan span{kTarget, "plan_census", DiagLevel::Trace};
    const CowText visible = strip_ansi_cow(text);
    CensusTaker taker;
    std::uint64_t number = 0;
    for (const std::string_view line : lines(visible.view())) taker.read(++number, line);
    return taker.census(number);
}

SlicePlans::SlicePlans(const WholeInput* input, std::uint64_t start_line, std::string_view text,
                       const std::vector<std::string_view>& lines) {
    if (lines.empty()) return;
    if (input != nullptr && start_line != 0) {
        if (take(input->derived(&plan_census), start_line, lines.size()) && agrees(lines)) return;
    }
    own_ = plan_census(text);
    take(own_, 1, lines.size());
}

bool SlicePlans::take(std::string_view census, std::uint64_t first_line, std::size_t lines) {
    first_line_ = first_line;
    blocks_.clear();
    plans_.clear();
    const std::uint64_t last_line = first_line + lines - 1;
    if (lines == 0 || last_line > packed_number_at(census, 0)) return false;
    const std::size_t blocks = packed_number_at(census, 1);
    for (std::size_t i = first_from(blocks, first_line, [&](std::size_t k) { return block_at(census, k).close; });
         i < blocks; ++i) {
        const ResourceBlock block = block_at(census, i);
        if (block.header > last_line) break;
        blocks_.push_back(block);
    }
    // A plan's head comes before its counts line; the later of the two orders the plans.
    const auto last_of = [&](std::size_t k) {
        const PlanSummary plan = plan_at(census, k);
        return std::max(plan.head, plan.counts_line);
    };
    const std::size_t plans = packed_number_at(census, 2);
    for (std::size_t i = first_from(plans, first_line, last_of); i < plans; ++i) {
        const PlanSummary plan = plan_at(census, i);
        const std::uint64_t first = plan.head != 0 ? plan.head : plan.counts_line;
        if (first > last_line) break;
        if ((plan.head >= first_line && plan.head <= last_line) ||
            (plan.counts_line >= first_line && plan.counts_line <= last_line)) {
            plans_.push_back(plan);
        }
    }
    return true;
}

bool SlicePlans::agrees(const std::vector<std::string_view>& lines) const {
    const auto line = [&](std::uint64_t number) -> std::optional<std::string_view> {
        if (number < first_line_ || number - first_line_ >= lines.size()) return std::nullopt;
        return trim(lines[number - first_line_]);
    };
    const auto holds = [&](std::uint64_t number, auto is_form) {
        const std::optional<std::string_view> found = line(number);
        return !found || is_form(*found);
    };
    for (const ResourceBlock& block : blocks_) {
        if (!holds(block.header, is_resource_header) || !holds(block.open, is_resource_line) ||
            !holds(block.close, [](std::string_view t) { return t == "}"; })) {
            return false;
        }
    }
    return std::all_of(plans_.begin(), plans_.end(), [&](const PlanSummary& plan) {
        return plan.counts_line == 0 || holds(plan.counts_line, [](std::string_view t) { return t.starts_with("Plan:"); });
    });
}

}  // namespace brevora::terraform_plugin
