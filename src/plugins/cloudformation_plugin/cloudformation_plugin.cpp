#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloudformation_plugin::methods";

constexpr std::size_t kMaxEvents = 80;
constexpr std::size_t kMaxFailures = 8;
constexpr std::size_t kMaxFallbackLines = 80;

// The titles of the tables that "aws cloudformation ... --output table" prints.
constexpr std::string_view kTableTitles[] = {"DescribeStackEvents", "DescribeStackResources", "DescribeStacks",
                                             "ListStackResources", "ListStacks"};
// The literals of the lines that only CloudFormation's tools print (exact case): a resource type,
// the command's second word (its words may stand apart by any blanks and tabs), a table title.
constexpr auto kLineLiterals =
    joined_literals(std::array<std::string_view, 2>{"AWS::", "cloudformation"}, kTableTitles);
// The parts of them that the lines are searched for: each such line holds one, and each begins
// with two bytes that other output seldom holds side by side ("De" and "Li" of the titles, "cl"
// of "clang", are frequent), which keeps the search fast.
constexpr std::string_view kSearchedParts[] = {"AWS::", "dformation", "kEvents", "kResources", "eStacks", "tStacks"};
constinit const Lazy<LiteralMatcher> g_line_literals{[] {
    return LiteralMatcher(kSearchedParts);
}};
constexpr std::string_view kClaimedCommands[] = {"cloudformation"};

// A stack or resource status is a verb, "ROLLBACK_" where it rolls back, and an outcome.
constexpr std::string_view kStatusVerbs[] = {"CREATE_", "UPDATE_", "DELETE_", "ROLLBACK_", "IMPORT_", "REVIEW_"};
constexpr std::string_view kStatusOutcomes[] = {"IN_PROGRESS", "COMPLETE", "FAILED", "SKIPPED",
                                                "COMPLETE_CLEANUP_IN_PROGRESS"};

// "CREATE_COMPLETE  AWS::S3::Bucket  Logs": the status is capture 1.
const LazyRegex g_status_line{R"((?i)([A-Z0-9]+_[A-Z0-9_]+)\s+([A-Za-z0-9-]+)?\s*(.*)$)"};

// A table rule: only "|" and "-".
bool is_table_rule(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == '|' || c == '-'; });
}

// The first line whose trimmed form is not empty, as it stands (without its line break).
std::string_view first_non_empty_line(std::string_view text) {
    for (std::string_view line : lines(text)) {
        if (!trim(line).empty()) return line;
    }
    return {};
}

bool holds_line(const std::vector<std::string>& out, std::string_view line) {
    return std::find(out.begin(), out.end(), line) != out.end();
}

// "CREATE_IN_PROGRESS", "UPDATE_ROLLBACK_COMPLETE", "DELETE_FAILED" and the like.
bool is_stack_status(std::string_view word) {
    const auto* verb = std::find_if(std::begin(kStatusVerbs), std::end(kStatusVerbs),
                                    [&](std::string_view v) { return word.starts_with(v); });
    if (verb == std::end(kStatusVerbs)) return false;
    word.remove_prefix(verb->size());
    if (word.starts_with("ROLLBACK_")) word.remove_prefix(9);
    return is_one_of(word, kStatusOutcomes);
}

// The length of the run of letters and digits at the start of `text`.
std::size_t alphanumeric_run(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_ascii_alphanumeric(text[n])) ++n;
    return n;
}

// Whether the line names a resource type "AWS::Service::Kind" as a word of its own.
bool names_resource_type(std::string_view line) {
    constexpr std::string_view kAws = "AWS::";
    for (std::size_t at = line.find(kAws); at != std::string_view::npos; at = line.find(kAws, at + 1)) {
        if (at > 0 && is_ascii_word_byte(line[at - 1])) continue;
        const std::string_view rest = line.substr(at + kAws.size());
        const std::size_t service = alphanumeric_run(rest);
        if (service > 0 && rest.substr(service).starts_with("::") && alphanumeric_run(rest.substr(service + 2)) > 0) {
            return true;
        }
    }
    return false;
}

// Whether a word of the line (a run of letters, digits and "_") is a stack or resource status.
bool holds_stack_status(std::string_view line) {
    for (std::size_t at = 0; at < line.size();) {
        std::size_t end = at;
        while (end < line.size() && is_ascii_word_byte(line[end])) ++end;
        if (end > at && is_stack_status(line.substr(at, end - at))) return true;
        at = end + 1;
    }
    return false;
}

// A table's title row: "|   DescribeStackEvents   |".
bool is_table_title(std::string_view line) {
    const std::string_view row = trim_end(line);
    if (row.size() < 2 || !row.starts_with('|') || !row.ends_with('|')) return false;
    const std::string_view title = trim(row.substr(1, row.size() - 2));
    return is_one_of(title, kTableTitles);
}

// A line that only CloudFormation's tools print: a stack event (a status and a resource type on
// one line), an "aws cloudformation" command line, or the title of its table.
bool is_cloudformation_line(const ToolLine& line) {
    return runs_command(line, "aws", kClaimedCommands) || is_table_title(line.text) ||
           (names_resource_type(line.text) && holds_stack_status(line.text));
}

// Its command line opens its output most often.
constexpr std::string_view kOpeningWords[] = {"aws"};
constexpr ToolLineOpenings kOpenings{kOpeningWords};

bool holds_cloudformation_line(std::string_view text) {
    return holds_tool_line(text, *g_line_literals, kOpenings, is_cloudformation_line);
}

}  // namespace

CloudformationPlugin::CloudformationPlugin()
    : KeywordToolPlugin(kCloudformationPluginName, kCloudformationPluginPriority, ClaimLiterals::any_of(kLineLiterals),
                        holds_cloudformation_line,
                        [](std::string_view text, DictionaryManager*) { return compact_cloudformation(text); }) {}

std::type_index CloudformationPlugin::type_id() const { return typeid(CloudformationPlugin); }

std::string compact_cloudformation(std::string_view text) {
    const DiagSpan span{kTarget, "compact_cloudformation", DiagLevel::Trace};
    std::vector<std::string> out;
    const std::string_view kept_first_line = push_first_non_empty_line(out, text);
    const std::string_view first_line = first_non_empty_line(text);
    std::map<std::string, std::uint64_t, std::less<>> status_counts;
    std::vector<std::string> events;
    std::vector<std::string> failures;
    // Only the events and failures that can be shown are kept.
    auto add_event = [&](std::string event) {
        if (events.size() < kMaxEvents) events.push_back(std::move(event));
    };
    auto add_failure = [&](std::string failure) {
        if (failures.size() < kMaxFailures) failures.push_back(std::move(failure));
    };
    Captures caps;
    for (std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || trimmed == first_line || is_table_rule(trimmed)) continue;
        // An indented first line is walked like the others, but as an error line it is shown once.
        if (is_kept_first_line(trimmed, kept_first_line) && is_error_line(trimmed)) continue;
        // A status holds an underscore.
        if (contains(trimmed, '_') && g_status_line->captures_at(trimmed, 0, caps)) {
            const std::string status = to_ascii_upper(*caps.get(1));
            ++status_counts[status];
            std::string event = collapse_blank_runs(trimmed);
            if (contains(status, "FAILED") || contains(status, "ROLLBACK")) add_failure(event);
            add_event(std::move(event));
        } else if (is_error_line(trimmed)) {
            add_failure(std::string(trimmed));
        } else {
            add_event(collapse_blank_runs(trimmed));
        }
    }
    if (!status_counts.empty()) {
        std::string summary = "EVENTS:";
        for (const auto& [status, count] : status_counts) {
            fmt::format_to(std::back_inserter(summary), " {}={}", status, count);
        }
        out.push_back(std::move(summary));
    }
    for (std::string& event : events) out.push_back(std::move(event));
    for (std::string& failure : failures) {
        if (!holds_line(out, failure)) out.push_back(std::move(failure));
    }
    if (out.size() < 2) {
        std::size_t taken = 0;
        for (std::string_view line : lines(text)) {
            if (taken == kMaxFallbackLines) break;
            if (trim(line).empty()) continue;
            out.push_back(collapse_blank_runs(line));
            ++taken;
        }
    }
    return join_lines_or_original(std::move(out), text);
}

}  // namespace brevora
