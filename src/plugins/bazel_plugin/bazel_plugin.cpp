#include "plugins/bazel_plugin/bazel_plugin.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::bazel_plugin::methods";

// The literals of the lines that only bazel prints (exact case).
constexpr std::string_view kLineLiterals[] = {"INFO: Analyzed ", "INFO: Build completed", "bazel"};
constinit const Lazy<LiteralMatcher> g_line_literals{[] {
    return LiteralMatcher(kLineLiterals);
}};
constexpr std::string_view kClaimedCommands[] = {"build", "test"};

// The commands whose output gets a record of its own, in the order of BazelCommand.
constinit const Lazy<LiteralMatcher> g_commands{[] {
    return LiteralMatcher({"bazel version", "bazel query", "bazel sync", "bazel clean"},
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}};

enum BazelCommand : std::size_t { kVersion, kQuery, kSync, kClean, kCommandCount };

// Which of the commands the text names, in any ASCII case.
std::array<bool, kCommandCount> commands_named(std::string_view text) {
    std::array<bool, kCommandCount> named{};
    for (const LiteralMatch& match : g_commands->find_iter(text)) named[match.pattern] = true;
    return named;
}

// The informative "INFO:" lines of a build, compared in any ASCII case.
constexpr std::array<std::string_view, 5> kInfoPrefixes = {
    "info: analyzed", "info: found", "info: elapsed time", "info: build completed", "info: build did not complete",
};

bool starts_with_any_case(std::string_view text, std::span<const std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return starts_with_ignore_ascii_case(text, prefix); });
}

bool is_test_verdict(std::string_view t) {
    return t.starts_with("//") && (contains(t, " PASSED ") || contains(t, " FAILED ") || t.ends_with(" PASSED") ||
                                   t.ends_with(" FAILED"));
}

// Whether a trimmed line is worth keeping in a build or test log.
bool is_informative(std::string_view t) {
    return starts_with_any_case(t, kInfoPrefixes) || contains_ignore_ascii_case(t, "processes:") ||
           contains_ignore_ascii_case(t, "undefined:") || starts_with_ignore_ascii_case(t, "build label:") ||
           starts_with_ignore_ascii_case(t, "build target:") || is_test_verdict(t) || is_error_line(t);
}

// "VER <label>" or "VER <label> target=<target>" from the first label and target lines.
std::optional<std::string> version_record(std::string_view text) {
    std::optional<std::string_view> label;
    std::optional<std::string_view> target;
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        if (!label && t.starts_with("Build label: ")) label = t.substr(13);
        if (!target && t.starts_with("Build target: ")) target = t.substr(14);
    }
    if (!label) return std::nullopt;
    return target ? fmt::format("VER {} target={}", *label, *target) : fmt::format("VER {}", *label);
}

// "TARGETS[n]: //a, //b" from the lines that are target labels, repeats kept.
std::optional<std::string> query_record(std::string_view text) {
    std::size_t count = 0;
    std::string labels;
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        if (!t.starts_with("//")) continue;
        if (count++ > 0) labels += ", ";
        labels += t;
    }
    if (count == 0) return std::nullopt;
    return fmt::format("TARGETS[{}]: {}", count, labels);
}

// The line behind the time stamp that --show_timestamps puts before it ("(10:02:03) INFO: ...");
// the line itself when it has none.
std::string_view behind_time_stamp(std::string_view line) {
    constexpr std::string_view kForm = "(00:00:00) ";
    if (line.size() < kForm.size()) return line;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        if (kForm[i] == '0' ? !is_ascii_digit(line[i]) : line[i] != kForm[i]) return line;
    }
    return line.substr(kForm.size());
}

// The lines of a build or test log that say something: target results with their indented
// output paths, analysis and timing lines, test verdicts and error lines (but not `first_line`,
// the error line already kept on top). A line that --show_timestamps stamped is read as the line
// behind its stamp and kept with it.
void keep_informative_lines(std::string_view text, std::string_view first_line, std::vector<std::string>& out) {
    bool generic = true;  // cleared after a "Target" line, until the next "INFO:" line
    for (const std::string_view line : lines(text)) {
        const std::string_view kept = trim(line);
        const std::string_view unstamped = behind_time_stamp(line);
        const std::string_view t = trim(unstamped);
        if (t.starts_with("Target ") && (contains(t, " up-to-date") || t.ends_with(" built"))) {
            out.push_back(collapse_blank_runs(kept));
            generic = false;
            continue;
        }
        if (!generic && !starts_with_ignore_ascii_case(t, "info:")) {
            if (!unstamped.empty() && white_space_length_at(unstamped, 0) > 0) out.push_back(collapse_blank_runs(kept));
            continue;
        }
        if (is_informative(t) && !(is_kept_first_line(kept, first_line) && is_error_line(kept))) {
            out.push_back(collapse_blank_runs(kept));
        }
        generic = true;
    }
}

std::size_t count_lines_starting(std::string_view text, std::string_view prefix) {
    std::size_t count = 0;
    for (const std::string_view line : lines(text)) count += line.starts_with(prefix) ? 1 : 0;
    return count;
}

// The one record of a run that kept nothing else.
std::optional<std::string> fallback_record(std::string_view text, const std::array<bool, kCommandCount>& named) {
    if (named[kQuery]) return fmt::format("TARGETS: {}", count_lines_starting(text, "//"));
    if (named[kSync]) return std::string("SYNC: repositories up-to-date");
    if (named[kClean]) return std::string("CLEAN: output base removed");
    for (const std::string_view line : lines(text)) {
        if (line.starts_with("Build label:")) return std::string(line);
    }
    return std::nullopt;
}

// "INFO: Analyzed 6 targets (...)" or, for one target, "INFO: Analyzed target //a:b (...)".
bool is_analysis_line(std::string_view line) {
    constexpr std::string_view kAnalyzed = "INFO: Analyzed ";
    if (!line.starts_with(kAnalyzed)) return false;
    const std::string_view rest = line.substr(kAnalyzed.size());
    if (rest.starts_with("target ")) return true;
    const std::size_t digits = count_digits(rest);
    return digits > 0 && rest.substr(digits).starts_with(" target");
}

// A line that only bazel prints (behind its time stamp too): the analysis or the end of a build,
// or a "bazel build" or "bazel test" command line.
bool is_bazel_line(const ToolLine& line) {
    const std::string_view text = behind_time_stamp(line.text);
    return is_analysis_line(text) || text.starts_with("INFO: Build completed") ||
           runs_command(line, "bazel", kClaimedCommands);
}

constexpr ToolLineOpenings kOpenings{kLineLiterals};

bool holds_bazel_line(std::string_view text) {
    return holds_tool_line(text, *g_line_literals, kOpenings, is_bazel_line);
}

}  // namespace

BazelPlugin::BazelPlugin()
    : KeywordToolPlugin(kBazelPluginName, kBazelPluginPriority, ClaimLiterals::any_of(kLineLiterals), holds_bazel_line,
                        [](std::string_view text, DictionaryManager*) { return compact_bazel(text); }) {}

std::type_index BazelPlugin::type_id() const { return typeid(BazelPlugin); }

std::string compact_bazel(std::string_view text) {
    const DiagSpan span{kTarget, "compact_bazel", DiagLevel::Trace};
    std::vector<std::string> out;
    const std::string_view first_line = push_first_non_empty_line(out, text);
    const std::array<bool, kCommandCount> named = commands_named(text);
    if (named[kVersion]) {
        if (std::optional<std::string> record = version_record(text)) {
            out.push_back(std::move(*record));
            return join_lines_or_original(std::move(out), text);
        }
    }
    if (named[kQuery]) {
        if (std::optional<std::string> record = query_record(text)) {
            out.push_back(std::move(*record));
            return join_lines_or_original(std::move(out), text);
        }
    }
    keep_informative_lines(text, first_line, out);
    if (out.size() <= 1) {
        if (std::optional<std::string> record = fallback_record(text, named)) out.push_back(std::move(*record));
    }
    return join_lines_or_original(std::move(out), text);
}

}  // namespace brevora
