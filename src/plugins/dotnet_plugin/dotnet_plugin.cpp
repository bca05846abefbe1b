#include "plugins/dotnet_plugin/dotnet_plugin.hpp"

#include <algorithm>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/dotnet_plugin/dotnet_rewrites.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::dotnet_plugin::methods";

constinit const LazyRegex kProfilePath{R"([a-zA-Z]:\\Users\\[^\\]+\\)"};

}  // namespace

std::type_index DotnetPlugin::type_id() const { return typeid(DotnetPlugin); }

std::pair<bool, float> DotnetPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    float score = contains(text, "System.") || contains(text, "Microsoft.") ? 0.3f : 0.0f;
    if (has_stack_frame(text, lines(slice))) score += 0.4f;
    if (has_csharp_error(text)) score += 0.5f;
    return {score > 0.3f, std::min(score, 1.0f)};
}

namespace {
// A claim needs a stack frame or a build error ("System." alone scores 0.3, not above the
// threshold): a frame's "at" stands before white space (one of these bytes opens every white
// space character), and a build error's place ends in "):".
constexpr std::string_view kClaimLiterals[] = {"):",   "at ",    "at\t",   "at\n",   "at\v",   "at\f",
                                               "at\r", "at\xc2", "at\xe1", "at\xe2", "at\xe3"};
}  // namespace

ClaimLiterals DotnetPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput DotnetPlugin::compress(const Slice& slice, PluginCallContext&) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    const LineRange text_lines = lines(slice);
    std::string working = options_.rewrite_frames && has_stack_frame(text, text_lines)
                              ? rewrite_stack_frames(text, text_lines)
                              : std::string(text);
    if (options_.rewrite_errors && has_csharp_error(text)) working = rewrite_csharp_errors(working);
    return single_text_output(std::move(working), kDotnetPluginName);
}

PluginOutput DotnetPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string DotnetPlugin::normalize(std::string_view text) const {
    return kProfilePath->replace_all_literal(text, R"(C:\Users\[USER]\)").into_string();
}

}  // namespace brevora
