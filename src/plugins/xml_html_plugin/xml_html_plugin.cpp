#include "plugins/xml_html_plugin/xml_html_plugin.hpp"

#include <algorithm>

#include "core/redaction/rewrite_redaction.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/utf8.hpp"
#include "core/utils/xml/xml_reader.hpp"
#include "plugins/xml_html_plugin/blanks_between_tags.hpp"

namespace brevora {

namespace {

constexpr std::size_t kDetectBytes = 1000;
constexpr float kConfidence = 0.8f;

bool has_enough_markup(std::string_view prefix) {
    return std::count(prefix.begin(), prefix.end(), '<') >= 2 && std::count(prefix.begin(), prefix.end(), '>') >= 2 &&
           contains(prefix, "</");
}

}  // namespace

std::type_index XmlHtmlPlugin::type_id() const { return typeid(XmlHtmlPlugin); }

std::pair<bool, float> XmlHtmlPlugin::can_handle(const Slice& slice) const {
    const std::string_view prefix = prefix_floor(slice.text.view(), kDetectBytes);
    if (!has_enough_markup(prefix)) return {false, kConfidence};
    XmlReader reader(prefix);
    return {reader.next().kind != XmlEventKind::Error, kConfidence};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"</"};
}  // namespace

ClaimLiterals XmlHtmlPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput XmlHtmlPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view input = slice.text.view();
    CowText compacted = compact_blanks_between_tags(input);
    // Tags brought together can join a name and its value, or the parts of a secret (a connection
    // URI's user and host).
    if (compacted.is_owned() && relaid_text_needs_check(ctx, input)) {
        if (std::optional<std::string> redacted = redacted_rewrite(ctx, compacted.view())) {
            return single_text_output(std::move(*redacted), kXmlHtmlPluginName);
        }
    }
    return single_text_output(std::move(compacted).into_string(), kXmlHtmlPluginName);
}

PluginOutput XmlHtmlPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

}  // namespace brevora
