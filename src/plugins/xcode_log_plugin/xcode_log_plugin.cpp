/*
 * Rewrites an xcodebuild log line by line: compress folds runs of probe lines into a counted
 * record, offers each other line to append_xcode_record and copies the line when that refuses.
 * decompress goes the other way, handing lines tagged "$XC|" to restore_xcode_record. can_handle
 * and the claim literals judge by the wording of the lines whether a text is such a log.
 */
#include "plugins/xcode_log_plugin/xcode_log_plugin.hpp"

#include <fmt/format.h>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/line_share.hpp"
#include "plugins/plugin_common/record_lines.hpp"
#include "plugins/xcode_log_plugin/xcode_records.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::xcode_log_plugin::methods";
constexpr std::string_view kRecordTag = "$XC|";

constexpr std::size_t kSampleLines = 20;
constexpr float kThreshold = 0.2f;

constinit const LazyRegex kDerivedDataProject{R"(/DerivedData/[^/]+-[a-z0-9]+/)"};

bool is_xcode_line(std::string_view line) {
    if (contains(line, "xcodebuild") || contains(line, "CompileC ") || contains(line, "Linking ")) return true;
    // The pattern needs a capital first and "(in target" later, so these cheap tests spare the
    // regex without losing a match.
    if (!line.empty() && is_ascii_upper(line[0]) && contains(line, "(in target") &&
        xcode_build_step_regex().is_match(line)) {
        return true;
    }
    const std::string_view stripped = trim_start(line);
    return (stripped.starts_with("/Applications/Xcode.app/") || stripped.starts_with("/usr/bin/")) &&
           xcode_tool_invocation_regex().is_match(line);
}

}  // namespace

std::type_index XcodeLogPlugin::type_id() const { return typeid(XcodeLogPlugin); }

std::pair<bool, float> XcodeLogPlugin::can_handle(const Slice& slice) const {
    return claim_by_line_share(lines(slice), kSampleLines, kThreshold, is_xcode_line);
}

namespace {
// Each line that is_xcode_line accepts holds at least one of these; a new form there needs its
// literal here too.
constexpr std::string_view kClaimLiterals[] = {"xcodebuild", "CompileC ", "Linking ", "(in target",
                                               "/Applications/Xcode.app/", "/usr/bin/"};
}  // namespace

ClaimLiterals XcodeLogPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput XcodeLogPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    const std::vector<std::string_view> lines = split_lines(text, line_feeds(slice));
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Probes are tested first, since a clang call under "/usr/bin/" would otherwise become a
        // tool record. A run at indices 4 to 6 gives end = 7 and "x3"; i is set to 6 and the loop
        // steps on to 7.
        if (is_compiler_probe_line(lines[i])) {
            std::size_t end = i + 1;
            while (end < lines.size() && is_compiler_probe_line(lines[end])) ++end;
            fmt::format_to(std::back_inserter(out), "$XC|PROBE|x{}\n", end - i);
            i = end - 1;
            continue;
        }
        if (!append_xcode_record(lines[i], ctx.dict_manager, out)) out += lines[i];
        out += '\n';
    }
    return single_text_output(guard_no_inflation(text, std::move(out)), kXcodeLogPluginName);
}

PluginOutput XcodeLogPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string XcodeLogPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    const DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    return rewrite_record_lines(text, kRecordTag, [&](std::string_view line, std::string& out) {
        return restore_xcode_record(line, dictionary, out);
    });
}

bool XcodeLogPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    // Without a tagged line there is nothing to rewrite, whatever the dictionary holds.
    return holds_record_line(text, kRecordTag);
}

std::vector<std::string_view> XcodeLogPlugin::chain_plugins() const { return {"smart_path"}; }

std::string XcodeLogPlugin::normalize(std::string_view text) const {
    // The match takes both slashes, so the replacement puts them back:
    // "/DerivedData/App-abc123/Build" becomes "/DerivedData/[PROJECT]/Build". A folder name
    // without a hyphen stays.
    return kDerivedDataProject->replace_all_literal(text, "/DerivedData/[PROJECT]/").into_string();
}

}  // namespace brevora
