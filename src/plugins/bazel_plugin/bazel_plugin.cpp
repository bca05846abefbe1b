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
#include "plugins/bazel_plugin/bazel_claim.hpp"
#include "plugins/bazel_plugin/bazel_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::bazel_plugin::methods";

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
std::optional<std::string> version_record(const LineRange& text_lines) {
    std::optional<std::string_view> label;
    std::optional<std::string_view> target;
    for (const std::string_view line : text_lines) {
        const std::string_view t = trim(line);
        if (!label && t.starts_with("Build label: ")) label = t.substr(13);
        if (!target && t.starts_with("Build target: ")) target = t.substr(14);
    }
    if (!label) return std::nullopt;
    return target ? fmt::format("VER {} target={}", *label, *target) : fmt::format("VER {}", *label);
}

// The trimmed lines that the version record holds.
bool is_version_line(std::string_view t) { return t.starts_with("Build label: ") || t.starts_with("Build target: "); }

// The trimmed lines that the query record holds.
bool is_label_line(std::string_view t) { return t.starts_with("//"); }

// "TARGETS[n]: //a, //b" from the lines that are target labels, repeats kept.
std::optional<std::string> query_record(const LineRange& text_lines) {
    std::size_t count = 0;
    std::string labels;
    for (const std::string_view line : text_lines) {
        const std::string_view t = trim(line);
        if (!is_label_line(t)) continue;
        if (count++ > 0) labels += ", ";
        labels += t;
    }
    if (count == 0) return std::nullopt;
    return fmt::format("TARGETS[{}]: {}", count, labels);
}

// Which lines a compaction may drop or rewrite: the lines bazel wrote (behind their stamps), and
// the line that opens the compacted text already.
struct OwnLines {
    std::string_view first_line;  // trimmed, a view of the text

    bool operator()(std::string_view line) const { return is_bazel_own_line(behind_time_stamp(line)); }
    // Whether `line` (a view of the text) holds the first line.
    bool is_first(std::string_view line) const {
        return !first_line.empty() && first_line.data() >= line.data() && first_line.data() < line.data() + line.size();
    }
};

// Appends the first non-blank line, which opens the compacted text: trimmed when bazel wrote it
// (its command line, as a rule), as written otherwise. Returns it trimmed, as a view of the text.
std::string_view push_first_line(std::vector<std::string>& out, const LineRange& text_lines) {
    for (const std::string_view line : text_lines) {
        const std::string_view t = trim(line);
        if (t.empty()) continue;
        out.emplace_back(is_bazel_own_line(behind_time_stamp(line)) ? t : line);
        return t;
    }
    return {};
}

// The version or query output folded: bazel's own lines give way to `record`, which takes the
// place of the first line that `folds` (a trimmed line) reads as one of its own; every other
// line stays as written, in its place.
void fold_into_record(const LineRange& text_lines, const OwnLines& own, bool (*folds)(std::string_view),
                      std::string record, std::vector<std::string>& out) {
    bool placed = false;
    for (const std::string_view line : text_lines) {
        const std::string_view t = trim(line);
        if (t.empty() || own.is_first(line)) continue;
        if (folds(t)) {
            if (!placed) out.push_back(std::move(record));
            placed = true;
        } else if (!own(line)) {
            out.emplace_back(line);
        }
    }
}

// A path that bazel lists under a target it built ("  bazel-bin/orders/receipt.txt"), trimmed:
// one word with a "/" in it.
bool is_output_path(std::string_view t) {
    return contains(t, '/') && std::none_of(t.begin(), t.end(), is_ascii_white_space);
}

// Whether the output of a test that bazel frames, opening at the line `at`, ends in the text:
// at the first row of "=" after its opening, where that row comes before the next opening (bazel
// closes each frame before it opens another, so an interrupted run's frame stays open). Each
// opening reads on to its row or to the next opening, so that each line is read once more at most.
bool closes_in_text(LineRange::iterator at, LineRange::iterator end) {
    for (++at; at != end; ++at) {
        const std::string_view t = trim(behind_time_stamp(*at));
        if (closes_test_output(t)) return true;
        if (opens_test_output(t)) return false;
    }
    return false;
}

// The lines of a build or test log that say something: target results with the paths of their
// outputs, analysis and timing lines, test verdicts and error lines (but not the first line when
// it is an error line, kept on top already); the body of a test's output that bazel frames goes,
// but for its error lines, where its closing row of "=" ends it in the text. A line that
// --show_timestamps stamped is read as the line behind its stamp and kept with it. Every line
// that bazel did not write stays as written, in its place.
void keep_informative_lines(const LineRange& text_lines, const OwnLines& own, std::vector<std::string>& out) {
    bool generic = true;  // cleared after a "Target" line, until the next "INFO:" line
    bool test_output = false;
    bool after_target = false;  // the line before is a target's result or one of its output paths
    for (auto it = text_lines.begin(); it != text_lines.end(); ++it) {
        const std::string_view line = *it;
        const std::string_view kept = trim(line);
        const std::string_view unstamped = behind_time_stamp(line);
        const std::string_view t = trim(unstamped);
        const bool indented = !unstamped.empty() && white_space_length_at(unstamped, 0) > 0;
        const bool framed = test_output || (opens_test_output(t) && closes_in_text(it, text_lines.end()));
        test_output = framed && !closes_test_output(t);
        const bool target_result = t.starts_with("Target ") && (contains(t, " up-to-date") || t.ends_with(" built"));
        // bazel lists a target's outputs right under its result, indented.
        const bool output_path = after_target && indented && (t.empty() || is_output_path(t));
        after_target = target_result || output_path;
        // Asked only where the fate of the line depends on it.
        const auto owned = [&] { return framed || output_path || is_bazel_own_trimmed_line(t, unstamped); };
        bool keep = false;
        if (target_result) {
            keep = true;
            generic = false;
        } else if (!generic && !starts_with_ignore_ascii_case(t, "info:")) {
            keep = indented;
        } else {
            keep = is_informative(t) && !(own.is_first(line) && is_error_line(kept));
            generic = true;
        }
        if (own.is_first(line) && !owned()) continue;  // opens the compacted text already, as written
        if (keep) {
            std::string collapsed = collapse_blank_runs(kept);
            if (collapsed.size() == line.size() || owned()) {
                out.push_back(std::move(collapsed));
            } else {
                out.emplace_back(line);
            }
        } else if (!t.empty() && !owned()) {
            out.emplace_back(line);
        }
    }
}

std::size_t count_lines_starting(const LineRange& text_lines, std::string_view prefix) {
    std::size_t count = 0;
    for (const std::string_view line : text_lines) count += line.starts_with(prefix) ? 1 : 0;
    return count;
}

// The one record of a run that kept nothing else.
std::optional<std::string> fallback_record(const LineRange& text_lines, const std::array<bool, kCommandCount>& named) {
    if (named[kQuery]) return fmt::format("TARGETS: {}", count_lines_starting(text_lines, "//"));
    if (named[kSync]) return std::string("SYNC: repositories up-to-date");
    if (named[kClean]) return std::string("CLEAN: output base removed");
    for (const std::string_view line : text_lines) {
        if (line.starts_with("Build label:")) return std::string(line);
    }
    return std::nullopt;
}

}  // namespace

BazelPlugin::BazelPlugin()
    : KeywordToolPlugin(kBazelPluginName, kBazelPluginPriority, bazel_run_literals(), holds_bazel_run,
                        [](std::string_view text, DictionaryManager*, std::span<const std::uint32_t> feeds) {
                            return compact_bazel(text, feeds);
                        }) {}

std::type_index BazelPlugin::type_id() const { return typeid(BazelPlugin); }

std::string compact_bazel(std::string_view text, std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "compact_bazel", DiagLevel::Trace};
    const LineRange text_lines(text, LineModel::Lines, feeds);
    std::vector<std::string> out;
    const OwnLines own{push_first_line(out, text_lines)};
    const std::array<bool, kCommandCount> named = commands_named(text);
    if (named[kVersion]) {
        if (std::optional<std::string> record = version_record(text_lines)) {
            fold_into_record(text_lines, own, is_version_line, std::move(*record), out);
            return join_lines_or_original(std::move(out), text);
        }
    }
    if (named[kQuery]) {
        if (std::optional<std::string> record = query_record(text_lines)) {
            fold_into_record(text_lines, own, is_label_line, std::move(*record), out);
            return join_lines_or_original(std::move(out), text);
        }
    }
    keep_informative_lines(text_lines, own, out);
    if (out.size() <= 1) {
        if (std::optional<std::string> record = fallback_record(text_lines, named)) out.push_back(std::move(*record));
    }
    return join_lines_or_original(std::move(out), text);
}

}  // namespace brevora
