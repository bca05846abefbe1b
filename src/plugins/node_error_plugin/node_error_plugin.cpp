/*
 * Rewrites Node.js error output line by line into compact records and back. can_handle samples the
 * start of the slice, while compress walks all of it; both leave recognising a line to the
 * functions of node_error_records. Compression passes the dictionary manager along for classes and
 * files, and decompression needs the matching dictionary to expand those references. No state is
 * carried from one line to the next.
 */
#include "plugins/node_error_plugin/node_error_plugin.hpp"

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "plugins/node_error_plugin/node_error_records.hpp"
#include "plugins/plugin_common/record_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::node_error_plugin::methods";
constexpr std::string_view kRecordTag = "$ND|";

constexpr std::size_t kSampleLines = 10;
constexpr std::size_t kConfidentCount = 2;
constexpr float kConfident = 0.8f;
constexpr float kShareThreshold = 0.4f;

}  // namespace

std::type_index NodeErrorPlugin::type_id() const { return typeid(NodeErrorPlugin); }

std::pair<bool, float> NodeErrorPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    std::size_t taken = 0;
    std::size_t counted = 0;
    bool error_seen = false;
    for (const std::string_view line : lines(slice)) {
        // Stops before counting an eleventh line, so `taken` is the number of lines examined and
        // the right divisor for the share of a shorter slice.
        if (taken == kSampleLines) break;
        ++taken;
        if (is_node_error_line(line)) {
            ++counted;
            error_seen = true;
        } else if (is_node_frame_line(line)) {
            ++counted;
        }
    }
    if (taken == 0) return {false, kConfident};
    // Frames alone never take this branch: three frames in ten lines give a share of 0.3 and no
    // match, four give 0.4 and match, and ten score 1.0, above the fixed 0.8.
    if (counted >= kConfidentCount && error_seen) return {true, kConfident};
    const float share = static_cast<float>(counted) / static_cast<float>(taken);
    return {share >= kShareThreshold, share};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"Error: ", "Exception: ", "Warning: ", "at "};
}  // namespace

ClaimLiterals NodeErrorPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput NodeErrorPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    std::string out;
    // The extra byte is for the line end that a text without a final one gains.
    out.reserve(text.size() + 1);
    for (const std::string_view line : lines(text)) {
        // A refused line has left `out` untouched, so the original can be appended directly with
        // nothing to undo.
        if (!append_node_record(line, ctx.dict_manager, out)) out += line;
        out += '\n';
    }
    // When no line became a record and the text had no final line end, `out` is one byte longer,
    // and the guard hands back the slice's text.
    return single_text_output(guard_no_inflation(text, std::move(out)), kNodeErrorPluginName);
}

PluginOutput NodeErrorPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string NodeErrorPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    const DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    return rewrite_record_lines(text, kRecordTag, [&](std::string_view line, std::string& out) {
        return restore_node_record(line, dictionary, out);
    });
}

bool NodeErrorPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    // Checks for the tag only, so a tagged line with too few fields still answers true, although
    // restore_node_record would refuse it.
    return holds_record_line(text, kRecordTag);
}

std::vector<std::string_view> NodeErrorPlugin::chain_plugins() const { return {"smart_path"}; }

}  // namespace brevora
