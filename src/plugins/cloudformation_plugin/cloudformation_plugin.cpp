#include "plugins/cloudformation_plugin/cloudformation_plugin.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/infra_tools_common/line_fates.hpp"
#include "plugins/plugin_common/tool_evidence.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloudformation_plugin::methods";

constexpr std::size_t kMaxEvents = 80;
constexpr std::size_t kMaxFailures = 8;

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

// A rule of the tables the command prints: dashes, "+" where columns cross, "|" of an outer
// table, trimmed.
bool is_table_rule(std::string_view line) {
    const auto drawn = [](char c) { return c == '|' || c == '-' || c == '+'; };
    return !line.empty() && drawn(line.front()) && std::all_of(line.begin(), line.end(), drawn) && contains(line, '-');
}

// A row of such a table: between bars, trimmed.
bool is_table_row(std::string_view line) { return line.size() >= 2 && line.starts_with('|') && line.ends_with('|'); }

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

// The first word of the line (a run of letters, digits and "_") that is a stack or resource
// status, as written; empty when there is none.
std::string_view stack_status(std::string_view line) {
    if (!contains(line, '_')) return {};  // every status holds one
    for (std::size_t at = 0; at < line.size();) {
        std::size_t end = at;
        while (end < line.size() && is_ascii_word_byte(line[end])) ++end;
        if (end > at && is_stack_status(line.substr(at, end - at))) return line.substr(at, end - at);
        at = end + 1;
    }
    return {};
}

bool holds_stack_status(std::string_view line) { return !stack_status(line).empty(); }

// A table's title row: "|   DescribeStackEvents   |".
bool is_table_title(std::string_view line) {
    const std::string_view row = trim_end(line);
    if (row.size() < 2 || !row.starts_with('|') || !row.ends_with('|')) return false;
    const std::string_view title = trim(row.substr(1, row.size() - 2));
    return is_one_of(title, kTableTitles);
}

// Which lines belong to a table that the command prints: its opening rule, its title row (one of
// the command's titles), its rows and rules, up to the rule that closes it or the end of the slice
// (a slice may be cut inside a table), with nothing else between them. A table that another line
// breaks off holds no line.
std::vector<bool> closed_tables(const std::vector<std::string_view>& written) {
    std::vector<bool> held(written.size(), false);
    for (std::size_t i = 0; i + 1 < written.size();) {
        if (!is_table_rule(trim(written[i])) || !is_table_title(written[i + 1])) {
            ++i;
            continue;
        }
        std::size_t end = i + 2;
        while (end < written.size() && (is_table_rule(trim(written[end])) || is_table_row(trim(written[end])))) ++end;
        const bool closed = is_table_rule(trim(written[end - 1])) || end == written.size();
        if (end > i + 2 && closed) {
            std::fill(held.begin() + static_cast<std::ptrdiff_t>(i), held.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
        i = end;
    }
    return held;
}

// The kinds of CloudFormation's lines a claim tells apart: a stack event (a status and a resource
// type on one line), an "aws cloudformation" command line, the title of its table.
constexpr unsigned kCommand = 1u << 0;
constexpr unsigned kTableTitle = 1u << 1;
constexpr unsigned kEvent = 1u << 2;

unsigned cloudformation_kinds(const EvidenceLine& line, ShellTranscript& shell) {
    if (shell.runs(line, "aws", kClaimedCommands)) return kCommand;
    if (is_table_title(line.text)) return kTableTitle;
    return names_resource_type(line.text) && holds_stack_status(line.text) ? kEvent : 0;
}

// Stack events alone claim when there are several of them and they make half the slice's lines.
constexpr std::size_t kEventsAlone = 3;

bool holds_cloudformation_evidence(std::string_view text, LineTable* table) {
    std::size_t events = 0;
    const auto counted_kinds = [&](const EvidenceLine& line, ShellTranscript& shell) {
        const unsigned kinds = cloudformation_kinds(line, shell);
        if (kinds == kEvent) ++events;
        return kinds;
    };
    if (holds_tool_evidence(
            text, *g_line_literals, counted_kinds, [](unsigned kinds) { return std::popcount(kinds) >= 2; }, table)) {
        return true;
    }
    if (events < kEventsAlone) return false;
    std::size_t non_blank = 0;
    for (const std::string_view line : LineRange(text, LineModel::Lines, feeds_in(table, text))) {
        non_blank += trim(line).empty() ? 0 : 1;
    }
    return events * 2 >= non_blank;
}

}  // namespace

CloudformationPlugin::CloudformationPlugin()
    : KeywordToolPlugin(kCloudformationPluginName, kCloudformationPluginPriority, ClaimLiterals::any_of(kLineLiterals),
                        holds_cloudformation_evidence,
                        [](std::string_view text, DictionaryManager*, std::span<const std::uint32_t> feeds) {
                            return compact_cloudformation(text, feeds);
                        }) {}

std::type_index CloudformationPlugin::type_id() const { return typeid(CloudformationPlugin); }

std::string compact_cloudformation(std::string_view text, std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "compact_cloudformation", DiagLevel::Trace};
    const std::vector<std::string_view> written = split_lines(text, feeds);
    std::vector<LineFate> fates(written.size());
    std::map<std::string, std::uint64_t, std::less<>> status_counts;
    std::size_t events = 0;
    std::vector<std::string> failures;  // the failed events beyond those shown, as many as are shown
    const std::vector<bool> in_table = closed_tables(written);
    // The first line (as a rule the command) opens the output and is no event.
    bool first_seen = false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string_view trimmed = trim(written[i]);
        if (trimmed.empty() || !std::exchange(first_seen, true)) continue;
        if (in_table[i] && is_table_rule(trimmed)) {
            fates[i] = LineFate::dropped();
            continue;
        }
        if (in_table[i] && is_table_title(trimmed)) {
            fates[i] = LineFate::record(collapse_blank_runs(trimmed));
            continue;
        }
        const std::string_view status = stack_status(trimmed);
        if (!status.empty() && (in_table[i] || names_resource_type(trimmed))) {
            ++status_counts[std::string(status)];
            std::string event = collapse_blank_runs(trimmed);
            const bool failed = contains(status, "FAILED") || contains(status, "ROLLBACK");
            if (failed && events >= kMaxEvents && failures.size() < kMaxFailures) failures.push_back(event);
            fates[i] = events++ < kMaxEvents ? LineFate::record(std::move(event)) : LineFate::dropped();
        }
    }
    std::vector<std::string> head;
    if (!status_counts.empty()) {
        std::string summary = "EVENTS:";
        for (const auto& [status, count] : status_counts) {
            fmt::format_to(std::back_inserter(summary), " {}={}", status, count);
        }
        head.push_back(std::move(summary));
    }
    return written_with_fates(text, written, std::move(fates), std::move(head), std::move(failures));
}

}  // namespace brevora
