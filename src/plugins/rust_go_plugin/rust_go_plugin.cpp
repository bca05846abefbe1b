#include "plugins/rust_go_plugin/rust_go_plugin.hpp"

#include <algorithm>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/plugin_common/gutter_label.hpp"
#include "plugins/plugin_common/record_lines.hpp"
#include "plugins/rust_go_plugin/cargo_go_folding.hpp"
#include "plugins/rust_go_plugin/rust_error_stats.hpp"
#include "plugins/rust_go_plugin/rust_go_locations.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::rust_go_plugin::methods";

constexpr std::size_t kSampleLines = 15;
constexpr float kThreshold = 0.15f;

// `start` is a line without its leading white space.
bool starts_with_compiling_or_finished(std::string_view start) {
    return start.starts_with("Compiling ") || (start.starts_with("Finished ") && contains(start, "] target(s) in"));
}

// A stack frame as the go tool prints it: its file is a path without blanks ('\t/app/main.go:12
// +0x1d'). A sanitizer's frame has the same shape but words before its file ('    #0 0x55d1 in sum
// /src/sum.c:3').
bool is_go_tool_frame(std::string_view line) {
    if (!is_go_frame_line(line)) return false;
    const std::string_view frame = trim_start(line);
    return frame.substr(0, frame.find(':')).find_first_of(" \t") == std::string_view::npos;
}

// The weight of one line's cargo, rustc and go signs.
unsigned line_score(std::string_view line) {
    unsigned score = 0;
    const std::string_view start = trim_start(line);
    if (line.starts_with("error[E")) {
        score += 4;
    } else {
        if (line.starts_with("warning: ")) score += 2;
        if (line.starts_with("panic: ")) score += 2;
        if (line.starts_with("error:") || line.starts_with("Usage:") || line.starts_with("tip:") ||
            (contains(line, "xpected") && contains(line, "unexpected argument")) ||
            (line.starts_with("cargo ") && contains(line, " test"))) {
            score += 2;
        }
    }
    // A rarer part of each phrase is looked for first: a search stops at every place of its first
    // byte, and " ", "u" and "r" are common ones in logs ("l" and "x" much less so).
    if (contains(line, "lt:") && contains(line, " test result:")) score += 2;
    if (starts_with_compiling_or_finished(start)) score += 2;
    if (is_dot_progress(trim_end(start))) score += 1;
    if (line.starts_with("=== RUN") || line.starts_with("--- PASS") || line.starts_with("--- FAIL") ||
        line.starts_with("PASS")) {
        score += 2;
    }
    if (line.starts_with("note:")) score += 1;
    if (is_cargo_location_line(line) || is_goroutine_header_line(line) || is_go_tool_frame(line)) score += 1;
    return score;
}

bool is_gutter_line(std::string_view line) { return trim_start(line).starts_with('|'); }

}  // namespace

std::type_index RustGoPlugin::type_id() const { return typeid(RustGoPlugin); }

std::pair<bool, float> RustGoPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    std::size_t taken = 0;
    unsigned score = 0;
    for (const std::string_view read : lines(slice.text.view())) {
        if (taken == kSampleLines) break;
        ++taken;
        const std::string_view line = terminal_line_state(read);
        if (is_running_tests_line(line)) return {true, 1.0f};
        score += line_score(line);
    }
    if (taken == 0) return {false, 0.0f};
    const float ratio = static_cast<float>(score) / static_cast<float>(taken);
    return {ratio >= kThreshold, std::min(ratio, 1.0f)};
}

ClaimLiterals RustGoPlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

std::string compact_rust_go_text(std::string_view text, DictionaryManager* manager, const GoTestsElsewhere& elsewhere) {
    const std::string folded = apply_advanced_compression(text, elsewhere);
    std::string out;
    out.reserve(folded.size());
    for (const std::string_view line : lines(folded)) {
        if (!append_compact_location(line, manager, out)) {
            // A gutter line of a diagnostic goes, but for the label it carries.
            if (is_gutter_line(line)) {
                const std::string_view label = gutter_label(line);
                if (label.empty()) continue;
                append_label_line(line, label, out);
            } else {
                out += line;
            }
        }
        out += '\n';
    }
    return out;
}

PluginOutput RustGoPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    // A line that a "\r" rewrites (a progress display) is read in its last state.
    const CowText resolved = with_overwrites_resolved(slice.text.view());
    const std::string_view text = resolved.view();
    std::string compacted = compact_rust_go_text(text, ctx.dict_manager, GoTestsElsewhere(ctx.input));
    // The statistics follow the compacted text, so that every message and location stays; each
    // code of the whole input is counted by the slice that holds its first line.
    compacted += extract_error_code_stats(text, ctx.input);
    return single_text_output(keep_error_signal(text, guard_no_inflation(text, std::move(compacted))), kRustGoPluginName);
}

PluginOutput RustGoPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string RustGoPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    const DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    // Only a location whose file holds a reference changes: every line holding a "$" is offered.
    return rewrite_record_lines(
        text, "$",
        [&](std::string_view line, std::string& out) { return append_expanded_location(line, dictionary, out); },
        RecordTagAt::Anywhere);
}

bool RustGoPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    // Only a location whose file, a piece of a line, expands to something else changes.
    return piece_may_expand(dictionary, text);
}

std::vector<std::string_view> RustGoPlugin::chain_plugins() const { return {"smart_path"}; }

}  // namespace brevora
