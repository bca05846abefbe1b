#include "plugins/rust_go_plugin/rust_go_plugin.hpp"

#include <algorithm>
#include <bit>
#include <span>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/path_compressor/compact_paths.hpp"
#include "core/text_slicer/slice_lines.hpp"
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
#include "plugins/rust_go_plugin/rust_go_line_signs.hpp"
#include "plugins/rust_go_plugin/rust_go_locations.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::rust_go_plugin::methods";

constexpr std::size_t kSampleLines = 15;
constexpr float kThreshold = 0.15f;

// rustc's gutter line: blanks up to the diagnostic's gutter column, then "|" ('  |'); a numbered
// source line ('12 |     let x = 5;') holds its number there and stays.
bool is_gutter_line(std::string_view line, std::size_t column) {
    return column < line.size() && line[column] == '|' && line.find_first_not_of(' ') == column;
}

// The first line of a rustc diagnostic: 'error[E0308]: mismatched types', 'warning: unused
// variable: `x`', 'error: aborting due to ...'.
bool is_diagnostic_header(std::string_view line) {
    for (const std::string_view level : {"error", "warning"}) {
        if (line.starts_with(level) && line.size() > level.size() && (line[level.size()] == ':' || line[level.size()] == '[')) {
            return true;
        }
    }
    return false;
}

// The slice's text up to the end of the lines the claim reads.
std::string_view sampled_text(const Slice& slice) {
    const std::string_view text = slice.text.view();
    const std::span<const std::uint32_t> feeds = line_feeds(slice);
    if (feeds.size() >= kSampleLines) return text.substr(0, feeds[kSampleLines - 1] + 1);
    if (!feeds.empty()) return text;
    std::size_t end = 0;
    for (std::size_t line = 0; line < kSampleLines; ++line) {
        const std::size_t feed = text.find('\n', end);
        if (feed == std::string_view::npos) return text;
        end = feed + 1;
    }
    return text.substr(0, end);
}

}  // namespace

std::type_index RustGoPlugin::type_id() const { return typeid(RustGoPlugin); }

std::pair<bool, float> RustGoPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    std::size_t taken = 0;
    std::size_t written = 0;  // lines with more than blanks and tabs
    std::size_t signed_lines = 0;
    unsigned score = 0;
    unsigned kinds = 0;
    const std::string_view sample = sampled_text(slice);
    // Without a carriage return every line is its own last state.
    const bool overwrites = contains(sample, '\r');
    const PhraseParts parts(sample);
    for (const std::string_view read : lines(slice)) {
        if (taken == kSampleLines) break;
        ++taken;
        const std::string_view line = overwrites ? terminal_line_state(read) : read;
        // Most lines of other output open with a byte no form opens with, and most texts hold
        // neither phrase.
        LineSigns signs = may_open_with_sign(line)                   ? line_signs(line, parts)
                          : parts.unexpected || parts.test_result ? phrase_signs(line, parts)
                                                                  : LineSigns{};
        if (is_running_tests_line(line)) signs.add(2, kRunning);
        if (!std::all_of(line.begin(), line.end(), is_blank_or_tab)) ++written;
        if (signs.score > 0) ++signed_lines;
        score += signs.score;
        kinds |= signs.kinds;
        // A cargo test run announced and under way: its count line with a test, progress or result line.
        if ((kinds & kRunning) != 0 && (kinds & (kCargoTest | kProgress | kTestResult)) != 0) return {true, 1.0f};
    }
    if (taken == 0) return {false, 0.0f};
    const float ratio = static_cast<float>(score) / static_cast<float>(taken);
    // One line pasted into other output is no evidence: lines of two kinds are (a diagnostic and its
    // place, a test's start and its verdict), or the tool's lines as at least half of the lines.
    const bool evidence = std::popcount(kinds & ~unsigned{kCargoTest}) >= 2 || 2 * signed_lines >= written;
    return {evidence && ratio >= kThreshold, std::min(ratio, 1.0f)};
}

ClaimLiterals RustGoPlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

std::string compact_rust_go_text(std::string_view text, DictionaryManager* manager, const GoTestsElsewhere& elsewhere) {
    const std::string folded = apply_advanced_compression(text, elsewhere);
    std::string out;
    out.reserve(folded.size());
    // From a rustc diagnostic's header to the blank line after it, the column of its gutter: one
    // past where its place line ('  --> src/main.rs:12:30') writes "-->".
    bool in_diagnostic = false;
    std::size_t gutter = std::string_view::npos;
    for (const std::string_view line : lines(folded)) {
        const bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
        if (blank || is_diagnostic_header(line)) {
            in_diagnostic = !blank;
            gutter = std::string_view::npos;
        }
        if (append_compact_location(line, manager, out)) {
            // Of the three kinds only a cargo location holds "-->".
            if (const std::size_t arrow = line.find("-->"); in_diagnostic && arrow != std::string_view::npos) gutter = arrow + 1;
        } else {
            // A gutter line of a diagnostic goes, but for the label it carries.
            if (is_gutter_line(line, gutter)) {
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
    // code of the whole input is counted by the slice that holds its first line. They are written
    // whatever the slice saves, so that an input names its codes at every size and in colour; only
    // a record longer than the slice itself goes.
    std::string kept = guard_no_inflation(text, std::move(compacted));
    if (const std::string stats = extract_error_code_stats(text, ctx.input); !stats.empty() && !output_inflates(text, stats)) {
        if (!kept.empty() && kept.back() != '\n') kept += '\n';
        kept += stats;
    }
    kept = keep_error_signal(text, std::move(kept), {}, names_an_error_only);
    // The other paths of the text become references too. The gutter lines that go are rustc's
    // own, which the compaction dropped already: another tool's "|" lines stay ('      |   ^~~'
    // under gcc's diagnostic).
    if (!has_path_separator(kept)) return single_text_output(std::move(kept), kRustGoPluginName);
    CowText paths = compact_paths_in_text(kept, ctx.dict_manager);
    return single_text_output(paths.is_owned() ? std::move(paths).into_string() : std::move(kept), kRustGoPluginName);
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

}  // namespace brevora
