#include "plugins/gcc_log_plugin/gcc_log_plugin.hpp"

#include <string>
#include <unordered_set>

#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/sharded_map.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/gcc_log_plugin/binutils_block.hpp"
#include "plugins/gcc_log_plugin/build_tool_line.hpp"
#include "plugins/gcc_log_plugin/gcc_diagnostic_state.hpp"
#include "plugins/gcc_log_plugin/gcc_log_detection.hpp"
#include "plugins/gcc_log_plugin/gcc_path_legend.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/plugin_common/gutter_label.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::gcc_log_plugin::methods";

// The output of a compaction run: its pieces, and the source-excerpt lines dropped since the
// last piece that was no excerpt.
class CompactedLog {
public:
    explicit CompactedLog(std::size_t input_size) { text_.reserve(input_size / 2 + 64); }

    void append_line(std::string_view piece) {
        text_.append(piece);
        text_ += '\n';
    }
    void count_omitted_excerpt() { ++omitted_; }
    // Writes the count of omitted excerpt lines, if any, and starts counting afresh.
    void flush_omitted() {
        if (omitted_ == 0) return;
        text_ += "[DIAG] " + std::to_string(omitted_) + " context lines omitted\n";
        omitted_ = 0;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::uint64_t omitted_ = 0;
};

PluginOutput compress_slice(const Slice& slice, PluginCallContext& ctx, TimestampConverter* converter) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view input = slice.text.view();
    const CowText text = normalize_line_endings(input);
    std::string compacted = compress_gcc_log_text(text.view(), ctx.dict_manager, ctx.arena, converter);
    // A log that did not shrink comes back as it was given, line ends included; a line that a
    // "\r" rewrites keeps its last state.
    if (text.is_owned() && compacted == text.view() && !has_overwriting_cr(input)) compacted.assign(input);
    return single_text_output(std::move(compacted), kGccLogPluginName);
}

// A binutils compactor keeps only the lines of its listing; when that drops every error of the
// text, the first error line follows the listing, as other plugins keep theirs.
std::string keep_error_beside_listing(std::string_view text, std::string listing) {
    const bool line_ended = listing.ends_with('\n');
    if (line_ended) listing.pop_back();
    std::string kept = keep_error_signal(text, std::move(listing));
    if (line_ended) kept.push_back('\n');
    return kept;
}

}  // namespace

std::type_index GccLogPlugin::type_id() const { return typeid(GccLogPlugin); }

std::pair<bool, float> GccLogPlugin::can_handle(const Slice& slice) const { return detect_gcc_log(slice); }

ClaimLiterals GccLogPlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

PluginOutput GccLogPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    return compress_slice(slice, ctx, nullptr);
}

PluginOutput GccLogPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress_slice(slice, ctx, ctx.ts_converter);
}

std::string GccLogPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    const DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    return remove_path_legend_lines(text, dictionary);
}

bool GccLogPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return may_hold_path_legend(text, dictionary);
}

CowText normalize_line_endings(std::string_view text) { return with_overwrites_resolved(text); }

std::string compress_gcc_log_text(std::string_view text, DictionaryManager* manager, Arena& arena,
                                  TimestampConverter* converter) {
    const DiagSpan span{kTarget, "compress_text", DiagLevel::Trace};
    if (std::optional<std::string> block = compress_binutils_block(text)) {
        return guard_no_inflation(text, keep_error_beside_listing(text, std::move(*block)));
    }
    // Every line is counted first, so that folding knows how often each warning occurs.
    GccLogState state;
    std::uint64_t index = 0;
    for (const std::string_view line : lines(text)) state.classify(line, index++);

    CompactedLog out(text.size());
    std::unordered_set<std::string, TransparentStringHash, std::equal_to<>> folded;  // fold lines written
    bool after_diagnostic = false;
    index = 0;
    for (const std::string_view original : lines(text)) {
        const std::uint64_t line_index = index++;
        const CowText converted = converter ? converter->convert_line(original) : CowText::borrowed(original);
        const std::string_view line = converted.view();
        if (contains(line, "warning:")) {
            std::optional<std::string> signature = gcc_warning_signature(line);
            if (signature && state.should_fold_warning(line_index, *signature)) {
                if (!folded.contains(*signature)) {
                    if (std::optional<std::string> fold = state.generate_fold_summary(*signature)) out.append_line(*fold);
                    folded.insert(std::move(*signature));
                }
                after_diagnostic = true;
                continue;
            }
        }
        if (is_gcc_excerpt_line(line)) {
            if (after_diagnostic) {
                // The excerpt goes but for the labels under it ("  |  ^~~ help: try: ..."), which
                // explain the diagnostic; the excerpt goes on after one.
                if (const std::string_view label = gutter_label(line); !label.empty()) {
                    std::string label_line;
                    append_label_line(line, label, label_line);
                    out.append_line(compress_build_tool_line(label_line, manager, arena));
                } else {
                    out.count_omitted_excerpt();
                }
                continue;
            }
        } else {
            out.flush_omitted();
            // Only gcc's and clang's own excerpts go: those under a header that names its place.
            after_diagnostic = is_located_gcc_diagnostic_header_line(line);
        }
        out.append_line(compress_build_tool_line(line, manager, arena));
    }
    out.flush_omitted();
    if (std::optional<std::string> summary = state.generate_summary()) out.append_line(*summary);
    return finalize_gcc_compaction(text, out.text(), manager);
}

}  // namespace brevora
