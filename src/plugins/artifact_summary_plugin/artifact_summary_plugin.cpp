/*
 * Recognises a JUnit or SARIF report by substrings, parses it and replaces it with its first line
 * and a few records. compress strips terminal escapes, builds the summary, lets keep_error_signal
 * work on it and then decides between a redacted summary, the raw input and the plain summary, in
 * that order. The recognisers are shared by can_handle and compact_artifact_summary, so a slice is
 * claimed and summarised by the same tests.
 */
#include "plugins/artifact_summary_plugin/artifact_summary_plugin.hpp"

#include <vector>

#include "core/redaction/rewrite_redaction.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/artifact_summary_plugin/junit_summary.hpp"
#include "plugins/artifact_summary_plugin/sarif_summary.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::artifact_summary_plugin::methods";
constexpr float kConfidence = 1.0f;

}  // namespace

bool looks_like_junit(std::string_view text) {
    const DiagSpan span{kTarget, "looks_like_junit", DiagLevel::Trace};
    return contains_ignore_ascii_case(text, "<testsuite") && contains_ignore_ascii_case(text, "<testcase");
}

bool looks_like_sarif(std::string_view text) {
    const DiagSpan span{kTarget, "looks_like_sarif", DiagLevel::Trace};
    // "sarif" may stand anywhere in the text, for instance inside a schema address; the rule
    // member is the other way to qualify.
    return contains_ignore_ascii_case(text, "\"runs\"") && contains_ignore_ascii_case(text, "\"tool\"") &&
           contains_ignore_ascii_case(text, "\"results\"") &&
           (contains_ignore_ascii_case(text, "sarif") || contains_ignore_ascii_case(text, "\"ruleid\""));
}

std::string compact_artifact_summary(std::string_view text) {
    const DiagSpan span{kTarget, "compact_artifact_summary"};
    std::vector<std::string> lines;
    // This line goes in before the records. parse_junit tolerates text outside the report on that
    // line alone, because it is kept here.
    push_first_non_empty_line(lines, text);
    if (looks_like_junit(text)) {
        if (const std::optional<JunitSummary> summary = parse_junit(text)) render_junit_summary(*summary, lines);
    } else if (looks_like_sarif(text)) {
        if (const std::optional<SarifSummary> summary = parse_sarif(text)) render_sarif_summary(*summary, lines);
    }
    return join_lines_or_original(std::move(lines), text);
}

std::type_index ArtifactSummaryPlugin::type_id() const { return typeid(ArtifactSummaryPlugin); }

std::pair<bool, float> ArtifactSummaryPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    return {looks_like_junit(text) || looks_like_sarif(text), kConfidence};
}

namespace {
// can_handle accepts no text without one of these: looks_like_junit needs the first,
// looks_like_sarif the second. A new way to qualify in either function needs its literal here too.
constexpr std::string_view kClaimLiterals[] = {"<testsuite", "\"runs\""};
}  // namespace

ClaimLiterals ArtifactSummaryPlugin::claim_literals() const { return ClaimLiterals::any_case_blind(kClaimLiterals); }

PluginOutput ArtifactSummaryPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view input = slice.text.view();
    const CowText stripped = strip_ansi_cow(input);
    std::string kept = keep_error_signal(stripped.view(), compact_artifact_summary(stripped.view()));
    // The summary holds names and messages with their entities and escapes decoded and their lines
    // joined. A secret found so stands in the input too, which then cannot be kept.
    if (relaid_text_needs_check(ctx, stripped.view())) {
        // This return comes before the size check below, whose fallback is the raw input and would
        // bring the secret back.
        if (std::optional<std::string> redacted = redacted_rewrite(ctx, kept)) {
            return single_text_output(keep_final_line_feed(input, std::move(*redacted)), kArtifactSummaryPluginName);
        }
    }
    // The comparison is with the raw input, escapes included, and that input goes out untouched,
    // so its final line feed needs no care.
    if (output_inflates(input, kept)) return single_text_output(std::string(input), kArtifactSummaryPluginName);
    return single_text_output(keep_final_line_feed(input, std::move(kept)), kArtifactSummaryPluginName);
}

PluginOutput ArtifactSummaryPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string ArtifactSummaryPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return expand_with_dictionary(text, dictionary);
}

bool ArtifactSummaryPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return expansion_may_change(text, dictionary);
}

}  // namespace brevora
