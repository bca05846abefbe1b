#include "plugins/terraform_plugin/terraform_plugin.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/infra_tools_common/line_fates.hpp"
#include "plugins/plugin_common/tool_evidence.hpp"
#include "plugins/terraform_plugin/terraform_plan_census.hpp"
#include "plugins/terraform_plugin/terraform_plan_lines.hpp"

namespace brevora {

namespace {

using namespace terraform_plugin;

constexpr std::string_view kTarget = "brevora::plugins::terraform_plugin::methods";

// What a resource's progress says after its address: "aws_instance.web: Creating...".
constexpr std::string_view kProgressWords[] = {
    "Refreshing state...", "Creating...", "Creation complete after ", "Still creating...", "Still modifying...",
    "Still destroying...", "Modifying...", "Modifications complete after ", "Destroying...",
    "Destruction complete after ", "Reading...", "Read complete after "};
// Parts of the lines that only terraform prints (exact case): each kind of its lines holds one
// (a header "will be" or "must be replaced", a resource's progress "..."), and each opens with two
// bytes that other output seldom holds side by side (" w", ": " and "te" are everywhere), which
// keeps the search fast.
constexpr std::string_view kLineLiterals[] = {"Plan: ",          "rraform",           "ll be ",         "must be replaced",
                                             "No changes. ",     "Apply complete! ", "Destroy complete! ", "\u2502 Error: ",
                                             "..."};
constinit const Lazy<LiteralMatcher> g_line_literals{[] {
    return LiteralMatcher(kLineLiterals);
}};
constexpr std::string_view kClaimedCommands[] = {"plan", "apply"};

// Lines of a plan's prose and legend that terraform prints as they stand (compared trimmed).
constexpr std::string_view kMessageLines[] = {
    "Terraform will perform the following actions:",
    "Terraform used the selected providers to generate the following execution plan.",
    "Resource actions are indicated with the following symbols:",
    "Terraform has compared your real infrastructure against your configuration and found no",
    "differences, so no changes are needed.",
    "No changes. Your infrastructure matches the configuration.",
    "+ create", "~ update in-place", "- destroy", "-/+ destroy and then create replacement",
    "+/- create replacement and then destroy", "<= read (data resources)"};

// The kinds of terraform's lines a claim tells apart.
constexpr unsigned kCommand = 1u << 0;
constexpr unsigned kPlanCounts = 1u << 1;
constexpr unsigned kHeading = 1u << 2;
constexpr unsigned kResourceHeader = 1u << 3;
constexpr unsigned kResourceLine = 1u << 4;
constexpr unsigned kProgress = 1u << 5;
constexpr unsigned kRunEnd = 1u << 6;
constexpr unsigned kNoChanges = 1u << 7;
constexpr unsigned kErrorBox = 1u << 8;

// The current workspace's line of a workspace list: "* dev", a "*" and one name (a bullet of prose
// holds more words).
bool is_current_workspace_line(std::string_view line) {
    const std::string_view trimmed = trim(line);
    if (!trimmed.starts_with("* ")) return false;
    const std::string_view name = trimmed.substr(2);
    return !name.empty() && std::none_of(name.begin(), name.end(), is_ascii_white_space);
}

// The status record of a run without plan, resources or errors, put in the place of the line it
// comes from: "ST:[CLEAN]" for a "no changes." line, "IMPORT: successful", "WS: " and the current
// workspace's line, or the "Terraform v" line as it is. Nothing when none applies.
void place_fallback_record(std::string_view text, const std::vector<std::string_view>& written,
                           std::vector<LineFate>& fates) {
    const auto place = [&](auto is_source, auto record_of) {
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (is_source(written[i])) {
                fates[i] = LineFate::record(record_of(written[i]));
                return;
            }
        }
    };
    const auto fixed = [](std::string record) { return [record](std::string_view) { return record; }; };
    const auto holding = [](std::string_view part) {
        return [part](std::string_view line) { return contains_ignore_ascii_case(line, part); };
    };
    if (contains_ignore_ascii_case(text, "no changes.")) return place(holding("no changes."), fixed("ST:[CLEAN]"));
    if (contains_ignore_ascii_case(text, "import successful")) {
        return place(holding("import successful"), fixed("IMPORT: successful"));
    }
    if (contains_ignore_ascii_case(text, "switched to workspace")) {
        return place(is_current_workspace_line,
                     [](std::string_view line) { return fmt::format("WS: {}", trim(line)); });
    }
    place([](std::string_view line) { return line.starts_with("Terraform v"); },
          [](std::string_view line) { return std::string(line); });
}

// The plan's counts written as terraform ends them: "." and nothing after it.
bool is_plan_counts_written(std::string_view line) {
    return is_plan_counts_line(line) && trim_end(line).ends_with("to destroy.");
}

// "aws_instance.web: Creating...", "aws_s3_bucket.logs: Refreshing state... [id=shop-logs]".
bool is_progress_line(std::string_view line) {
    // The address names a type and a name: "aws_instance.web".
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos || !is_resource_address(line.substr(0, colon)) ||
        !contains(line.substr(0, colon), '.')) {
        return false;
    }
    const std::string_view said = line.substr(colon + 2);
    return std::any_of(std::begin(kProgressWords), std::end(kProgressWords),
                       [&](std::string_view words) { return said.starts_with(words); });
}

// "Apply complete! Resources: 1 added, 0 changed, 0 destroyed." or "Destroy complete! Resources:
// 2 destroyed.".
bool is_run_end(std::string_view line) {
    const std::string_view ended = trim_end(line);
    if (ended.starts_with("Apply complete! Resources: ")) return ended.ends_with(" destroyed.");
    return ended.starts_with("Destroy complete! Resources: ") && ended.ends_with(" destroyed.");
}

bool is_message_line(std::string_view trimmed) { return is_one_of(trimmed, kMessageLines); }

// Which lines an error box holds that closes: from its "╷" through lines that open with "│"
// to its "╵". A box that does not close so holds none.
std::vector<bool> closed_error_boxes(const std::vector<std::string_view>& written) {
    std::vector<bool> held(written.size(), false);
    std::optional<std::size_t> box;  // the line that opened the box being read
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string_view trimmed = trim(written[i]);
        if (trimmed == "\u2577") {
            box = i;
        } else if (box && trimmed == "\u2575") {
            std::fill(held.begin() + static_cast<std::ptrdiff_t>(*box), held.begin() + static_cast<std::ptrdiff_t>(i) + 1, true);
            box.reset();
        } else if (box && !trimmed.starts_with("\u2502")) {
            box.reset();
        }
    }
    return held;
}

// The records a plan's head stands for: its counts and the number of its values known only
// after apply, each where there is one.
std::string plan_head_records(const PlanSummary& plan) {
    std::string records(plan.record);
    if (plan.computed != 0) {
        if (!records.empty()) records += '\n';
        fmt::format_to(std::back_inserter(records), "computed: {} attrs", plan.computed);
    }
    return records;
}

// The fate of a line of a closed resource block: its header becomes the resource's record (after
// the plan's records where the plan opens with it), its opening and closing lines and the lines
// that hold only structure or a value known after apply go, the notes under its header and the
// lines of a heredoc stay as written, and every other line, a known value, stays with its
// alignment blanks made one. `heredoc`: the marker of the heredoc the line is in, which the line
// may end or open.
LineFate block_line_fate(const ResourceBlock& block, std::uint64_t number, std::string_view trimmed,
                         std::string head_records, std::string_view& heredoc, DictionaryManager* manager) {
    if (number == block.header) {
        heredoc = {};
        const HeaderParts parts = header_parts(trimmed);
        if (!head_records.empty()) head_records += '\n';
        fmt::format_to(std::back_inserter(head_records), "{} {}", action_letter(parts.said),
                       compact_path_if_managed(manager, parts.address));
        return LineFate::record(std::move(head_records));
    }
    if (!heredoc.empty()) {
        if (without_sign(trimmed) != heredoc) return {};
        heredoc = {};
        return LineFate::record(std::string(trimmed));
    }
    if (number < block.open) return {};
    if (number == block.open || number == block.close || is_block_structure(trimmed) ||
        contains(trimmed, "(known after apply)")) {
        return LineFate::dropped();
    }
    heredoc = heredoc_marker(trimmed);
    return LineFate::record(without_alignment(trimmed));
}

// The notes terraform writes at most between a header and its resource line.
constexpr std::size_t kMostHeaderNotes = 3;

// The line after the notes under a header ("# (because aws_x.y is not in configuration)"),
// trimmed: the one that opens the header's block.
std::string_view line_after_header_notes(std::string_view following) {
    std::size_t notes = 0;
    for (const std::string_view next : lines(following)) {
        const std::string_view trimmed = trim(next);
        if (!is_header_note(trimmed) || ++notes > kMostHeaderNotes) return trimmed;
    }
    return {};
}

// The kinds of terraform's lines that `line` is: a header followed by its resource line is the
// plan's structure, both kinds at once.
unsigned terraform_kinds(const EvidenceLine& line, ShellTranscript& shell) {
    const std::string_view text = trim_end(line.text);
    if (is_plan_counts_written(text)) return kPlanCounts;
    if (is_resource_header(text)) {
        return is_resource_line(line_after_header_notes(line.following)) ? kResourceHeader | kResourceLine
                                                                          : kResourceHeader;
    }
    if (is_progress_line(text)) return kProgress;
    if (is_run_end(text)) return kRunEnd;
    if (text == "No changes. Your infrastructure matches the configuration.") return kNoChanges;
    if (!line.indented() && text.starts_with("\u2502 Error: ")) return kErrorBox;
    if (is_message_line(text) && text.starts_with("Terraform ")) return kHeading;
    return shell.runs(line, "terraform", kClaimedCommands) ? kCommand : 0;
}

bool holds_terraform_evidence(std::string_view text, LineTable* table) {
    return holds_tool_evidence(
        text, *g_line_literals, terraform_kinds, [](unsigned kinds) { return std::popcount(kinds) >= 2; }, table);
}

}  // namespace

TerraformPlugin::TerraformPlugin()
    : KeywordToolPlugin(kTerraformPluginName, kTerraformPluginPriority, ClaimLiterals::any_of(kLineLiterals),
                        holds_terraform_evidence, compact_terraform) {}

std::type_index TerraformPlugin::type_id() const { return typeid(TerraformPlugin); }

std::string compact_terraform(std::string_view text, DictionaryManager* manager, std::span<const std::uint32_t> feeds,
                              const SlicePlace& place) {
    const DiagSpan span{kTarget, "compact_terraform", DiagLevel::Trace};
    const std::vector<std::string_view> written = split_lines(text, feeds);
    const std::vector<bool> in_box = closed_error_boxes(written);
    // Only a text with a block's opening or a plan's counts takes part in a plan.
    const bool planned = contains(text, "resource \"") || contains(text, "data \"") || contains(text, "Plan:");
    const SlicePlans plans(planned ? place.input : nullptr, place.start_line, planned ? text : std::string_view(),
                           planned ? written : std::vector<std::string_view>{});
    std::vector<LineFate> fates(written.size());
    bool records = false;
    std::size_t next_block = 0;
    std::size_t next_plan = 0;
    std::string_view heredoc;  // the marker of the heredoc of a block that the walk is in
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string_view trimmed = trim(written[i]);
        if (trimmed.empty()) continue;
        const std::uint64_t number = plans.first_line() + i;
        const auto& blocks = plans.blocks();
        while (next_block < blocks.size() && blocks[next_block].close < number) ++next_block;
        const auto& summaries = plans.plans();
        while (next_plan < summaries.size() &&
               std::max(summaries[next_plan].head, summaries[next_plan].counts_line) < number) {
            ++next_plan;
        }
        const PlanSummary* plan = next_plan < summaries.size() ? &summaries[next_plan] : nullptr;
        LineFate& fate = fates[i];
        if (next_block < blocks.size() && blocks[next_block].header <= number) {
            const bool head = plan != nullptr && plan->head == number;
            fate = block_line_fate(blocks[next_block], number, trimmed, head ? plan_head_records(*plan) : std::string(),
                                   heredoc, manager);
        } else if (plan != nullptr && plan->counts_line == number) {
            // The plan's records stand at its head where the slice holds it; a counts line whose
            // head another slice holds stays as written.
            if (plan->head == 0) {
                fate = LineFate::record(std::string(plan->record));
            } else if (plan->head >= plans.first_line()) {
                fate = LineFate::dropped();
            }
        } else if (in_box[i] || is_progress_line(trimmed) || is_message_line(trimmed)) {
            // The run's end ("Apply complete! Resources: 1 added, ...") stays: its totals are the
            // apply's, no record says them.
            fate = is_error_line(trimmed) ? LineFate::record(std::string(trimmed)) : LineFate::dropped();
        }
        records = records || fate.record_text.has_value();
    }
    if (!records) place_fallback_record(text, written, fates);
    return written_with_fates(text, written, std::move(fates), {}, {});
}

}  // namespace brevora
