/*
 * Scores and compresses text that holds one JSON object per line. can_handle judges only the outer
 * shape of the lines, and both it and compress rely on is_go_test_json to tell a go test stream
 * from other records. Such a stream is parsed, aggregated and rendered as a summary, with its
 * leftover lines cut by compress_generic_ndjson and placed after it; other text goes straight to
 * that cut. Decompression expands dictionary references only, so lines that were cut stay cut.
 */
#include "plugins/ndjson_plugin/ndjson_plugin.hpp"

#include <fmt/format.h>

#include <vector>

#include "core/dictionary_engine/placeholders.hpp"
#include "core/redaction/rewrite_redaction.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/log_fields_common/error_mentions.hpp"
#include "plugins/ndjson_plugin/go_test_summary.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ndjson_plugin::methods";
constexpr float kGoTestConfidence = 0.95f;
constexpr float kConfidence = 0.85f;
constexpr float kMinObjectShare = 0.8f;
constexpr std::size_t kKeptLines = 5;

constinit const LazyRegex g_action_pattern{R"re("Action":"(run|pass|fail|skip|output)")re"};

// Looks at the first and last character only and parses nothing, so "{oops}" counts as an object.
// The caller must trim the line first, or trailing white space would hide the brace.
bool is_object_line(std::string_view trimmed) { return trimmed.starts_with('{') && trimmed.ends_with('}'); }

}  // namespace

std::type_index NdjsonPlugin::type_id() const { return typeid(NdjsonPlugin); }

bool NdjsonPlugin::is_go_test_json(std::string_view text) const {
    const DiagSpan span{kTarget, "is_go_test_json"};
    // Every match of the pattern contains this literal, so the plain search can rule a text out
    // before the regex runs without losing a match.
    return contains(text, "\"Action\":\"") && g_action_pattern->is_match(text);
}

std::pair<bool, float> NdjsonPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "is_ndjson"};
    const std::string_view text = trim(slice.text.view());
    std::size_t non_blank = 0;
    std::size_t objects = 0;
    // The lines of the slice trimmed are those of its trimmed text, and blank ones.
    for (std::string_view line : lines(slice)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty()) continue;
        ++non_blank;
        if (is_object_line(trimmed)) ++objects;
    }
    // Turns down a lone JSON object, and also keeps an empty or blank slice from dividing by zero
    // below.
    if (non_blank < 2) return {false, 0.0f};
    // Four objects in five lines give 0.8 and pass; three in four give 0.75 and do not.
    if (static_cast<float>(objects) / static_cast<float>(non_blank) < kMinObjectShare) return {false, 0.0f};
    return {true, is_go_test_json(text) ? kGoTestConfidence : kConfidence};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"{"};
}  // namespace

ClaimLiterals NdjsonPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

std::string compress_generic_ndjson(std::string_view text) {
    const DiagSpan span{kTarget, "compress_generic_ndjson"};
    const std::size_t count = line_count(text);
    // Besides leaving short texts whole, this keeps `count - kKeptLines` from wrapping around in
    // the loop, as the count is at least 11 there.
    if (count <= 2 * kKeptLines) return std::string(text);
    std::string out;
    std::size_t index = 0;
    std::size_t left_out = 0;  // lines since the last one kept
    for (std::string_view line : lines(text)) {
        // With 12 lines, indexes 0 to 4 and 7 to 11 are kept, and 5 and 6 only if they mention an
        // error.
        if (index < kKeptLines || index >= count - kKeptLines || record_mentions_error(line)) {
            // The marker brings its own leading line break, and the kept line adds the next one.
            // No count is left pending after the loop, because the last line is always kept.
            if (left_out > 0) fmt::format_to(std::back_inserter(out), "\n... {} lines truncated ...", left_out);
            left_out = 0;
            if (index > 0) out += '\n';
            out.append(line);
        } else {
            ++left_out;
        }
        ++index;
    }
    return out;
}

PluginOutput NdjsonPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view text = slice.text.view();
    if (!is_go_test_json(text)) {
        // The cut runs first, then lost error lines are added back, and the length is compared
        // last, so the guard measures the text that would really be returned.
        return single_text_output(guard_no_inflation(text, keep_error_signal(text, compress_generic_ndjson(text))),
                                  kNdjsonPluginName);
    }
    std::string other_lines;
    const GoTestSummaries summaries = aggregate_go_test_events(parse_go_test_events(text, &other_lines));
    // The lines that hold no event (another program's records, a build error printed beside the
    // stream) are no part of the summary: they follow it as any other JSON-lines text is kept.
    const std::string others = other_lines.empty() ? std::string() : compress_generic_ndjson(other_lines);
    // Takes the summary by value and only reads `others`, so it can serve both renderings below.
    const auto with_others = [&](std::string summary) {
        if (!others.empty()) summary.append(1, '\n').append(others);
        return summary;
    };
    if (relaid_text_needs_check(ctx, text)) {
        // Package and test names are decoded; they are checked before a package reaches the
        // dictionary.
        if (std::optional<std::string> redacted =
                redacted_rewrite(ctx, with_others(render_go_test_summary(summaries, nullptr)))) {
            return single_text_output(keep_error_signal(text, std::move(*redacted)), kNdjsonPluginName);
        }
    }
    // Reached when no check was needed or the check gave no rewrite; only now may package names
    // become dictionary references.
    std::string candidate = with_others(render_go_test_summary(summaries, ctx.dict_manager));
    return single_text_output(guard_no_inflation(text, keep_error_signal(text, std::move(candidate))), kNdjsonPluginName);
}

PluginOutput NdjsonPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string NdjsonPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return rehydrate_macro_path_placeholders(text, dictionary);
}

bool NdjsonPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return holds_macro_path_placeholder(text, dictionary);
}

}  // namespace brevora
