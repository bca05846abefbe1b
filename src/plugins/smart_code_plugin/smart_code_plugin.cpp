#include "plugins/smart_code_plugin/smart_code_plugin.hpp"

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "plugins/smart_code_plugin/code_compact_form.hpp"

namespace brevora {

namespace {

constexpr float kConfidence = 0.8f;

const Lazy<LiteralMatcher> g_code_marks{
    [] { return LiteralMatcher({"public class", "function ", "const ", "import "}); }};

bool is_code_slice_kind(SliceType kind) {
    switch (kind) {
        case SliceType::CodeBlock:
        case SliceType::VueComponent:
        case SliceType::ReactComponent:
        case SliceType::AngularComponent:
        case SliceType::SvelteComponent:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::type_index SmartCodePlugin::type_id() const { return typeid(SmartCodePlugin); }

std::pair<bool, float> SmartCodePlugin::can_handle(const Slice& slice) const {
    return {is_code_slice_kind(slice.kind) || g_code_marks->is_match(slice.text.view()), kConfidence};
}

PluginOutput SmartCodePlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view text = slice.text.view();
    std::string region = compact_code_region(text, ctx.dict_manager);
    // Text kept as it is must not hold a line that restoring would take for a header.
    if (output_inflates(text, region) && !holds_code_region_tag(text)) {
        return single_text_output(std::string(text), kSmartCodePluginName);
    }
    return single_text_output(std::move(region), kSmartCodePluginName);
}

PluginOutput SmartCodePlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string SmartCodePlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return restore_code_regions(text, dictionary);
}

bool SmartCodePlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_code_region_tag(text);
}

}  // namespace brevora
