/*
 * Parses a SARIF log as one JSON document and condenses its runs into counts, failed commands,
 * sample results and the most frequent rules. parse_sarif walks each run, passing its invocations
 * and results to readers that add to one shared SarifSummary. Those readers count first and apply
 * their limits afterwards, so the totals cover the entire log even when few details are kept.
 * Missing or wrongly typed members fall back to defaults instead of failing the parse.
 * render_sarif_summary only formats what was gathered.
 */
#include "plugins/artifact_summary_plugin/sarif_summary.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/artifact_summary_plugin/artifact_fields.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::artifact_summary_plugin::methods";
constexpr std::size_t kMaxFailedCommands = 3;
// Limits the stored results, and with them the result records, but not the level and rule counts.
constexpr std::size_t kMaxKeptResults = 12;
constexpr std::size_t kMaxRules = 6;
constexpr std::size_t kCommandLimit = 260;
constexpr std::size_t kMessageLimit = 180;

// The string at `pointer`, or nothing when there is none or it is not a string.
std::optional<std::string_view> string_at(const JsonValue& value, std::string_view pointer) {
    const JsonValue* found = value.pointer(pointer);
    return found ? found->as_str() : std::nullopt;
}

// A missing member and one that is not an array both give null, so callers skip them alike. The
// pointer refers into `value` and is good only while that lives.
const JsonValue::Array* array_member(const JsonValue& value, std::string_view key) {
    const JsonValue* member = value.find(key);
    return member && member->is_array() ? &member->as_array() : nullptr;
}

void count_level(SarifSummary& summary, std::string_view level) {
    if (level == "error") {
        ++summary.error;
    } else if (level == "note") {
        ++summary.note;
    } else if (level == "none") {
        ++summary.none;
    } else {
        // Takes "warning" and also any unknown level: "fatal" is counted here, while its result
        // record still shows "fatal".
        ++summary.warning;
    }
}

void read_invocations(const JsonValue& run, SarifSummary& summary) {
    const JsonValue::Array* invocations = array_member(run, "invocations");
    if (!invocations) return;
    for (const JsonValue& invocation : *invocations) {
        const JsonValue* successful = invocation.find("executionSuccessful");
        // Only an explicit boolean false is a failure; an absent member or one of another type
        // counts as a successful invocation.
        if (!(successful && successful->is_bool() && !successful->as_bool())) {
            ++summary.invocations_ok;
            continue;
        }
        ++summary.invocations_failed;
        // The failure is counted already, so five failed invocations give a count of 5 with at
        // most three commands kept.
        if (summary.failed_commands.size() >= kMaxFailedCommands) continue;
        if (const std::optional<std::string_view> command = string_at(invocation, "/commandLine")) {
            summary.failed_commands.emplace_back(*command);
        }
    }
}

// The first location's line: a non-negative integer written without fraction or exponent.
std::optional<std::uint64_t> start_line(const JsonValue& location) {
    const JsonValue* line = location.pointer("/physicalLocation/region/startLine");
    if (!line || !line->is_number() || line->number().kind != JsonNumber::Kind::U64) return std::nullopt;
    return line->number().u;
}

void read_result(const JsonValue& result, SarifSummary& summary) {
    ++summary.results;
    // Lower case lets "Error" count as an error, since count_level compares exactly. A result
    // without a level is a warning, the default in SARIF.
    std::string level = to_ascii_lower(string_at(result, "/level").value_or("warning"));
    count_level(summary, level);
    const std::string rule(string_at(result, "/ruleId").value_or("unknown"));
    ++summary.rule_counts[rule];
    // This must stay below the counting: the thirteenth result and later ones still add to the
    // totals and to their rule, but store no details.
    if (summary.kept_results.size() >= kMaxKeptResults) return;
    SarifResult kept{std::nullopt, std::move(level), rule, "?", std::string()};
    std::optional<std::string_view> message = string_at(result, "/message/text");
    // The markdown form is a fallback for a missing text member; an empty text is kept as it is.
    if (!message) message = string_at(result, "/message/markdown");
    kept.message = collapse_blank_runs(message.value_or(""));
    const JsonValue::Array* locations = array_member(result, "locations");
    if (locations && !locations->empty()) {
        // Only the first location is reported. Without one the location stays "?" and no line
        // number follows it.
        const JsonValue& first = locations->front();
        kept.location = std::string(string_at(first, "/physicalLocation/artifactLocation/uri").value_or("?"));
        kept.line = start_line(first);
    }
    summary.kept_results.push_back(std::move(kept));
}

// The leading blank is part of the result because it is appended straight after the tool list, and
// with no invocations nothing is added. Two successes and one failure give " inv=3 exec=fail:1".
std::string invocation_part(const SarifSummary& summary) {
    const std::uint64_t total = summary.invocations_ok + summary.invocations_failed;
    if (total == 0) return {};
    if (summary.invocations_failed > 0) return fmt::format(" inv={} exec=fail:{}", total, summary.invocations_failed);
    return fmt::format(" inv={} exec=ok", total);
}

std::string join_tools(const std::vector<std::string>& tools) {
    if (tools.empty()) return "?";
    std::string joined;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        if (i > 0) joined += ',';
        joined += tools[i];
    }
    return joined;
}

}  // namespace

std::optional<SarifSummary> parse_sarif(std::string_view text) {
    const DiagSpan span{kTarget, "parse_sarif"};
    std::optional<JsonValue> log;
    try {
        log = JsonValue::parse(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    const JsonValue::Array* runs = array_member(*log, "runs");
    // A log without a "runs" array gives nothing, but an empty array still gives a summary with
    // zero counts.
    if (!runs) return std::nullopt;
    SarifSummary summary;
    summary.runs = runs->size();
    for (const JsonValue& run : *runs) {
        if (const std::optional<std::string_view> tool = string_at(run, "/tool/driver/name")) {
            // Several runs of one tool name it once, in the order of first appearance.
            if (std::find(summary.tools.begin(), summary.tools.end(), *tool) == summary.tools.end()) {
                // The name is copied because the view refers to the parsed log, which is gone once
                // this function returns.
                summary.tools.emplace_back(*tool);
            }
        }
        read_invocations(run, summary);
        if (const JsonValue::Array* results = array_member(run, "results")) {
            for (const JsonValue& result : *results) read_result(result, summary);
        }
    }
    return summary;
}

void render_sarif_summary(const SarifSummary& summary, std::vector<std::string>& lines) {
    const DiagSpan span{kTarget, "render_sarif_summary"};
    lines.push_back(fmt::format("SARIF|SUMMARY|runs={} results={} error={} warning={} note={} none={} tools={}{}",
                                summary.runs, summary.results, summary.error, summary.warning, summary.note,
                                summary.none, join_tools(summary.tools), invocation_part(summary)));
    for (const std::string& command : summary.failed_commands) {
        lines.push_back("!SARIF|EXEC|cmd=" + truncate(one_line(command), kCommandLimit));
    }
    for (const SarifResult& result : summary.kept_results) {
        // The line is joined to the location with a colon, as in "src/a.c:12"; without a line the
        // location stands alone.
        lines.push_back(fmt::format("!SARIF|RESULT|level={} rule={} loc={}{} msg={}", result.level, result.rule,
                                    result.location, result.line ? fmt::format(":{}", *result.line) : std::string(),
                                    truncate(one_line(result.message), kMessageLimit)));
    }
    // Each result adds to a rule's count, with "unknown" for a missing rule, so the map is empty
    // only when there were no results.
    if (summary.rule_counts.empty()) return;
    // The names are views of the map's keys, which stay valid because the summary is not changed
    // here.
    std::vector<std::pair<std::string_view, std::uint64_t>> rules(summary.rule_counts.begin(), summary.rule_counts.end());
    // The map is in rule order already, so a stable sort by count keeps that order among equals.
    std::stable_sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string record = "SARIF|RULES|";
    // With counts a=2, b=5 and c=2 the record lists b=5,a=2,c=2; rules after the sixth are left
    // out without a mark.
    for (std::size_t i = 0; i < rules.size() && i < kMaxRules; ++i) {
        if (i > 0) record += ',';
        record += fmt::format("{}={}", rules[i].first, rules[i].second);
    }
    lines.push_back(std::move(record));
}

}  // namespace brevora
