#include "plugins/ci_log_plugin/ci_log_plugin.hpp"

#include <array>
#include <deque>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_envelope.hpp"
#include "plugins/ci_log_plugin/ci_log_compaction.hpp"
#include "plugins/ci_log_plugin/ci_markers.hpp"
#include "plugins/ci_log_plugin/ci_step_recognition.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ci_log_plugin::methods";
constexpr float kConfidence = 0.94f;

constexpr std::array<std::string_view, 21> kStructurePrefixes = {
    "::",
    "##[",
    "section_start:",
    "section_end:",
    "##teamcity[",
    "travis_fold:",
    "travis_time:",
    "[pipeline]",
    "finished:",
    "process completed with exit code",
    "error: script returned",
    "error: job failed",
    "running with gitlab-runner",
    "runner image:",
    "preparing workflow directory",
    "### step:",
    ">>> [",
    "[ci] step:",
    "[zozo-ci]",
    "circleci",
    "buildkite-agent",
};

bool is_outline_line(std::string_view t) {
    return parse_step_name(t).has_value() || is_ci_group_end_line(t) || is_ci_structure_line(t);
}

// Lines joined by "\n", an empty first line included.
struct JoinedLines {
    std::string text;
    bool any = false;

    void append(std::string_view line) {
        if (any) text += '\n';
        text.append(line);
        any = true;
    }
};

// Records whose counters ("errors=0", "e=0") hold an error word without telling of an error.
constexpr std::array<std::string_view, 2> kCounterRecords = {"CI|SUMMARY|", "CI|STEP|"};

// The slice's summary gives the status of the whole input that the slice is part of: a run that
// failed anywhere is a failed run in every slice's summary.
PluginOutput compact_slice(const Slice& slice, const PluginCallContext& ctx) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    const std::optional<std::string_view> run_status =
        ctx.input != nullptr ? std::optional(ctx.input->derived(&ci_run_status)) : std::nullopt;
    std::string signalled = keep_error_signal(text, compact_ci_log(strip_ansi(text), run_status), kCounterRecords);
    return single_text_output(keep_final_line_feed(text, guard_no_inflation(text, std::move(signalled))),
                              kCiLogPluginName);
}

}  // namespace

bool is_ci_structure_line(std::string_view line) {
    if (line.size() < 2) return false;
    for (const std::string_view prefix : kStructurePrefixes) {
        if (starts_with_ignore_ascii_case(line, prefix)) return true;
    }
    return false;
}

std::type_index CiLogPlugin::type_id() const { return typeid(CiLogPlugin); }

std::pair<bool, float> CiLogPlugin::can_handle(const Slice& slice) const {
    return {holds_ci_marker(slice.text.view()), kConfidence};
}

std::pair<bool, float> CiLogPlugin::can_handle_scanned(const Slice& slice, bool case_blind_literal_found) const {
    if (!case_blind_literal_found) return {false, kConfidence};
    return can_handle(slice);
}

ClaimLiterals CiLogPlugin::claim_literals() const { return ClaimLiterals::any_case_blind(ci_marker_literals()); }

PluginOutput CiLogPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx);
}

PluginOutput CiLogPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compact_slice(slice, ctx);
}

std::string CiLogPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return expand_with_dictionary(text, dictionary);
}

bool CiLogPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return expansion_may_change(text, dictionary);
}

std::optional<std::string> CiLogPlugin::unwrap_envelope(std::string_view text) const {
    return unwrap_ci_envelope(text);
}

ClaimLiterals CiLogPlugin::envelope_literals() const { return ClaimLiterals::any_of(ci_envelope_literals()); }

std::optional<std::pair<std::string, std::string>> CiLogPlugin::peel_document(std::string_view text) const {
    const DiagSpan span{kTarget, "peel_document", DiagLevel::Trace};
    // The pipeline peels before it unwraps: behind their time stamps the runner's markers would
    // go unseen, and the outline of a failed run would read as a success.
    const std::optional<std::string> unwrapped = unwrap_ci_envelope(text);
    const std::string_view log = unwrapped ? std::string_view(*unwrapped) : text;
    // The summary reads each line without its terminal escapes, as compress does; the body keeps
    // them. Each line is stripped on its own: an escape sequence removed from the text as a whole
    // may take a line with it.
    const std::vector<std::string_view> raw_lines = split_lines(log);
    std::deque<std::string> owned;  // lines read without escapes, or rejoined with their headers
    const auto plain = [&owned](std::string_view line) {
        CowText stripped = strip_ansi_cow(line);
        return stripped.is_owned() ? std::string_view(owned.emplace_back(std::move(stripped).into_string())) : line;
    };
    JoinedLines outline;
    JoinedLines body;
    std::vector<CiLogLine> split;
    bool structured = false;    // a line after the first belongs to the outline
    bool closes_group = false;  // a line after the first closes a group
    for (std::size_t i = 0; i < raw_lines.size(); ++i) {
        std::string_view read = plain(raw_lines[i]);
        bool in_outline = !outline.any || is_outline_line(trim(raw_lines[i]));
        if (i + 1 < raw_lines.size() && is_parted_section_header(raw_lines[i], raw_lines[i + 1])) {
            // Read as the runner wrote it: marker, carriage return, header.
            read = owned.emplace_back(fmt::format("{}\r{}", read, plain(raw_lines[++i])));
            in_outline = true;
        }
        structured = structured || (in_outline && outline.any);
        closes_group = closes_group || (outline.any && is_ci_group_end_line(read));
        if (in_outline) {
            outline.append(read);
        } else {
            body.append(raw_lines[i]);
        }
        split.push_back(CiLogLine{read, in_outline});
    }
    // Without a step, group or runner line the text is no CI run: its summary would describe
    // the first line alone. Nor is it one when those lines are only what other tools write too (a
    // REPL line ">>> [1, 2]", "Run the migration"), without a group that closes or a line in a
    // runner's own form.
    if (!body.any || !structured || !(closes_group || holds_ci_marker(log))) return std::nullopt;
    // The outline lines are summarised, not moved: the body lines keep their order below the
    // summary, and the log its final line end. The summary counts the errors of the body too.
    if (log.ends_with('\n')) body.text += '\n';
    return std::pair{compact_ci_outline(outline.text, split, ci_run_status(log)), std::move(body.text)};
}

}  // namespace brevora
