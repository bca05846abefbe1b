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

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::terraform_plugin::methods";

// What a resource's progress says after its address: "aws_instance.web: Creating...".
constexpr std::string_view kProgressWords[] = {
    "Refreshing state...", "Creating...", "Creation complete after ", "Still creating...", "Still modifying...",
    "Still destroying...", "Modifying...", "Modifications complete after ", "Destroying...",
    "Destruction complete after ", "Reading...", "Read complete after "};
// Parts of the lines that only terraform prints (exact case): each kind of its lines holds one
// (a header "will be", a resource's progress "..."), and each opens with two bytes that other
// output seldom holds side by side (" w", ": " and "te" are everywhere), which keeps the search
// fast.
constexpr std::string_view kLineLiterals[] = {"Plan: ",          "rraform",           "ll be ",         "No changes. ",
                                             "Apply complete! ", "Destroy complete! ", "\u2502 Error: ", "..."};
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

// The status record of a run without plan, resources or errors, put in the place of the line it
// comes from: "ST:[CLEAN]" for a "no changes." line, "IMPORT: successful", "WS: " and the starred
// workspace line, or the "Terraform v" line as it is. Nothing when none applies.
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
        return place([](std::string_view line) { return trim_start(line).starts_with('*'); },
                     [](std::string_view line) { return fmt::format("WS: {}", trim(line)); });
    }
    place([](std::string_view line) { return line.starts_with("Terraform v"); },
          [](std::string_view line) { return std::string(line); });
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

// The plan's counts written as terraform ends them: "." and nothing after it.
bool is_plan_counts_written(std::string_view line) {
    return is_plan_counts_line(line) && trim_end(line).ends_with("to destroy.");
}

// A resource address: letters, digits and "_./-[]\"" (an index key may hold a path).
bool is_resource_address(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '/' || c == '-' || c == '[' || c == ']' ||
               c == '"';
    });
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

// "# aws_instance.web will be created" or "# aws_db.main must be replaced", trimmed.
bool is_resource_header(std::string_view line) {
    if (!line.starts_with("# ")) return false;
    const std::string_view rest = trim_start(line.substr(2));
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos || !is_resource_address(rest.substr(0, blank))) return false;
    const std::string_view said = rest.substr(blank + 1);
    return said.starts_with("will be ") || said.starts_with("must be replaced");
}

// 'resource "aws_instance" "web" {' behind an action sign ("+", "~", "-", "-/+", "+/-", "<="),
// or a data source's "data" line, trimmed.
bool is_resource_line(std::string_view line) {
    for (const std::string_view sign : {"-/+ ", "+/- ", "<= ", "+ ", "~ ", "- "}) {
        if (line.starts_with(sign)) {
            line = trim_start(line.substr(sign.size()));
            break;
        }
    }
    if (!line.starts_with("resource \"") && !line.starts_with("data \"")) return false;
    return trim_end(line).ends_with(" {") && std::count(line.begin(), line.end(), '"') == 4;
}

// "Apply complete! Resources: 1 added, 0 changed, 0 destroyed." or "Destroy complete! Resources:
// 2 destroyed.".
bool is_run_end(std::string_view line) {
    const std::string_view ended = trim_end(line);
    if (ended.starts_with("Apply complete! Resources: ")) return ended.ends_with(" destroyed.");
    return ended.starts_with("Destroy complete! Resources: ") && ended.ends_with(" destroyed.");
}

bool is_message_line(std::string_view trimmed) { return is_one_of(trimmed, kMessageLines); }

// An attribute line of a plan's block: an action sign, a name and " = " ("+ id = (known after apply)").
bool is_attribute_line(std::string_view trimmed) {
    if (trimmed.size() < 2 || (trimmed[0] != '+' && trimmed[0] != '~' && trimmed[0] != '-') || trimmed[1] != ' ') {
        return false;
    }
    return contains(trimmed, " = ");
}

// The column at which terraform writes the brace that closes a resource line's block: that of the
// word "resource" or "data" after the action sign.
std::size_t closing_column(std::string_view written) {
    const std::size_t resource = written.find("resource \"");
    const std::size_t data = written.find("data \"");
    return std::min(resource, data);
}

// The number of blanks and tabs a line opens with.
std::size_t indentation(std::string_view written) {
    std::size_t n = 0;
    while (n < written.size() && is_blank_or_tab(written[n])) ++n;
    return n;
}

// Which lines a span of terraform's own markers holds, opener and closer included: a resource
// block from its resource line to the "}" that terraform writes under the word "resource", every
// line between indented deeper; and an error box from "╷" to "╵". A span that does not close so
// holds nothing. One pass: a line indented less than an open block's closing column ends that
// block unclosed; the spans are marked by their ends and summed at the end, so that spans within
// spans cost nothing more.
std::vector<bool> closed_spans(const std::vector<std::string_view>& written) {
    std::vector<std::ptrdiff_t> starts(written.size() + 1, 0);  // spans opening minus spans closing before a line
    struct OpenBlock {
        std::size_t from;
        std::size_t closing_column;
    };
    std::vector<OpenBlock> open;
    constexpr std::size_t kNoBox = std::string_view::npos;
    std::size_t box = kNoBox;  // the line of an open error box
    const auto hold = [&](std::size_t from, std::size_t to) {
        ++starts[from];
        --starts[to + 1];
    };
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string_view trimmed = trim(written[i]);
        if (trimmed.empty()) continue;
        if (trimmed == "\u2577") {
            box = i;
        } else if (trimmed == "\u2575") {
            if (box != kNoBox) hold(box, i);
            box = kNoBox;
        }
        const std::size_t indent = indentation(written[i]);
        while (!open.empty() && indent < open.back().closing_column) open.pop_back();
        if (!open.empty() && indent == open.back().closing_column) {
            if (trimmed == "}") {
                hold(open.back().from, i);
                open.pop_back();
                continue;
            }
            open.pop_back();
        }
        if (is_resource_line(trimmed)) open.push_back({i, closing_column(written[i])});
    }
    std::vector<bool> held(written.size(), false);
    std::ptrdiff_t depth = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        depth += starts[i];
        held[i] = depth > 0;
    }
    return held;
}

// The kinds of terraform's lines that `line` is: a header followed by its resource line is the
// plan's structure, both kinds at once.
unsigned terraform_kinds(const EvidenceLine& line, ShellTranscript& shell) {
    const std::string_view text = trim_end(line.text);
    if (is_plan_counts_written(text)) return kPlanCounts;
    if (is_resource_header(text)) {
        return is_resource_line(next_non_blank_line(line.following, 1)) ? kResourceHeader | kResourceLine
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

std::string compact_terraform(std::string_view text, DictionaryManager* manager, std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "compact_terraform", DiagLevel::Trace};
    const std::vector<std::string_view> written = split_lines(text, feeds);
    const std::vector<bool> in_span = closed_spans(written);
    std::vector<LineFate> fates(written.size());
    std::optional<std::string> plan_summary;
    std::size_t computed = 0;
    bool records = false;
    Captures caps;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string_view trimmed = trim(written[i]);
        LineFate& fate = fates[i];
        if (trimmed.empty()) continue;
        if (trimmed.starts_with('#') && is_resource_header(trimmed) &&
            g_resource_header->captures_at(trimmed, 0, caps)) {
            const std::string address = compact_path_if_managed(manager, *caps.get(1));
            fate = LineFate::record(fmt::format("{} {}", action_letter(*caps.get(2)), address));
        } else if (trimmed.starts_with("# ") && is_resource_header(trimmed) && contains(trimmed, " must be replaced")) {
            fate = LineFate::dropped();  // its block says what changes
        } else if (contains(trimmed, "(known after apply)") && (in_span[i] || is_attribute_line(trimmed))) {
            ++computed;
            fate = LineFate::dropped();
        } else if (trimmed.starts_with("Plan:") && g_plan_line->captures_at(trimmed, 0, caps)) {
            plan_summary = fmt::format("PLAN: +{} ~{} -{}", *caps.get(1), *caps.get(2), *caps.get(3));
            fate = LineFate::dropped();
        } else if (in_span[i] || is_progress_line(trimmed) || is_run_end(trimmed) || is_message_line(trimmed)) {
            fate = is_error_line(trimmed) ? LineFate::record(std::string(trimmed)) : LineFate::dropped();
        }
        records = records || fate.record_text.has_value();
    }
    if (!plan_summary && computed == 0 && !records) place_fallback_record(text, written, fates);
    std::vector<std::string> head;
    if (plan_summary) head.push_back(std::move(*plan_summary));
    std::vector<std::string> tail;
    if (computed != 0) tail.push_back(fmt::format("computed: {} attrs", computed));
    return written_with_fates(text, written, std::move(fates), std::move(head), std::move(tail));
}

}  // namespace brevora
