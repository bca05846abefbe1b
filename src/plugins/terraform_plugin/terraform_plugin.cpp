#include "plugins/terraform_plugin/terraform_plugin.hpp"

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
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::terraform_plugin::methods";

// The literals of the lines that only terraform prints (exact case).
constexpr std::string_view kLineLiterals[] = {"Plan: ", "Terraform will perform the following actions:",
                                             "Terraform used the selected providers", "Apply complete!", "terraform"};
constinit const Lazy<LiteralMatcher> g_line_literals{[] {
    return LiteralMatcher(kLineLiterals);
}};
constexpr std::string_view kClaimedCommands[] = {"plan", "apply"};

// "# aws_instance.web will be created": the address and the action text.
const LazyRegex g_resource_header{R"re(^\s*#\s+([A-Za-z0-9_./\-\[\]"]+)\s+will be\s+(.+)$)re"};
const LazyRegex g_plan_line{R"(Plan:\s+(\d+)\s+to add,\s+(\d+)\s+to change,\s+(\d+)\s+to destroy)"};

// The record letter of an action text: created, destroyed, updated or changed, replaced, else "*".
std::string_view action_letter(std::string_view action) {
    if (contains_ignore_ascii_case(action, "created")) return "A";
    if (contains_ignore_ascii_case(action, "destroyed")) return "D";
    if (contains_ignore_ascii_case(action, "updated") || contains_ignore_ascii_case(action, "changed")) return "M";
    if (contains_ignore_ascii_case(action, "replaced")) return "R";
    return "*";
}

// The status line of a run without plan, resources or errors; nothing when none applies.
std::optional<std::string> fallback_line(std::string_view text) {
    if (contains_ignore_ascii_case(text, "no changes.")) return "ST:[CLEAN]";
    if (contains_ignore_ascii_case(text, "import successful")) return "IMPORT: successful";
    if (contains_ignore_ascii_case(text, "switched to workspace")) {
        for (std::string_view line : lines(text)) {
            if (trim_start(line).starts_with('*')) return fmt::format("WS: {}", trim(line));
        }
        return std::nullopt;
    }
    for (std::string_view line : lines(text)) {
        if (line.starts_with("Terraform v")) return std::string(line);
    }
    return std::nullopt;
}

// What follows a count, " to " and `what` at the start of `text` ("3 to add, 0 to ..." read with
// "add, " gives "0 to ..."); nothing when `text` does not start so.
std::optional<std::string_view> after_count(std::string_view text, std::string_view what) {
    const std::size_t digits = count_digits(text);
    text.remove_prefix(digits);
    if (digits == 0 || !text.starts_with(" to ")) return std::nullopt;
    text.remove_prefix(4);
    if (!text.starts_with(what)) return std::nullopt;
    return text.substr(what.size());
}

// "Plan: 1 to add, 0 to change, 2 to destroy.", with "N to import, " before the counts of a plan
// that imports.
bool is_plan_counts_line(std::string_view line) {
    constexpr std::string_view kPlan = "Plan: ";
    if (!line.starts_with(kPlan)) return false;
    std::string_view rest = line.substr(kPlan.size());
    if (const std::optional<std::string_view> imported = after_count(rest, "import, ")) rest = *imported;
    for (const std::string_view count : {"add, ", "change, ", "destroy"}) {
        const std::optional<std::string_view> next = after_count(rest, count);
        if (!next) return false;
        rest = *next;
    }
    return true;
}

// A line that only terraform prints: the plan's counts, the headings of a plan, an apply's end,
// or a "terraform plan" or "terraform apply" command line.
bool is_terraform_line(const ToolLine& line) {
    return is_plan_counts_line(line.text) || line.text.starts_with("Terraform will perform the following actions:") ||
           line.text.starts_with("Terraform used the selected providers") || line.text.starts_with("Apply complete!") ||
           runs_command(line, "terraform", kClaimedCommands);
}

bool holds_terraform_line(std::string_view text) { return holds_tool_line(text, *g_line_literals, is_terraform_line); }

}  // namespace

TerraformPlugin::TerraformPlugin()
    : KeywordToolPlugin(kTerraformPluginName, kTerraformPluginPriority, ClaimLiterals::any_of(kLineLiterals),
                        holds_terraform_line, compact_terraform) {}

std::type_index TerraformPlugin::type_id() const { return typeid(TerraformPlugin); }

std::string compact_terraform(std::string_view text, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "compact_terraform", DiagLevel::Trace};
    std::vector<std::string> out;
    const std::string_view first_line = push_first_non_empty_line(out, text);
    std::vector<std::string> records;
    std::optional<std::string> plan_summary;
    std::size_t computed = 0;
    Captures caps;
    for (std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        // A trimmed line starts with the header's "#"; the plan line holds "Plan:".
        if (trimmed.starts_with('#') && g_resource_header->captures_at(trimmed, 0, caps)) {
            const std::string address = compact_path_if_managed(manager, *caps.get(1));
            records.push_back(fmt::format("{} {}", action_letter(*caps.get(2)), address));
        } else if (contains(trimmed, "(known after apply)")) {
            ++computed;
        } else if (contains(trimmed, "Plan:") && g_plan_line->captures_at(trimmed, 0, caps)) {
            plan_summary = fmt::format("PLAN: +{} ~{} -{}", *caps.get(1), *caps.get(2), *caps.get(3));
        } else if (is_error_line(trimmed) && !is_kept_first_line(trimmed, first_line)) {
            records.emplace_back(trimmed);
        }
    }
    if (plan_summary) out.push_back(std::move(*plan_summary));
    for (std::string& record : records) out.push_back(std::move(record));
    if (computed != 0) out.push_back(fmt::format("computed: {} attrs", computed));
    if (out.size() <= 1) {
        if (std::optional<std::string> line = fallback_line(text)) out.push_back(std::move(*line));
    }
    return join_lines_or_original(std::move(out), text);
}

}  // namespace brevora
