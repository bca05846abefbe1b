#include "plugins/pytest_plugin/pytest_plugin.hpp"

#include <optional>
#include <string_view>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/xml/xml_tag.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/pytest_plugin/pytest_report.hpp"
#include "plugins/pytest_plugin/pytest_run_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::pytest_plugin::methods";

constexpr float kConfidence = 0.9f;

// The raw value of a tag's first "name" attribute; nothing without one.
std::optional<std::string_view> name_attribute(const XmlTag& tag) {
    XmlAttributes attributes = tag.attributes();
    for (XmlAttributeItem item; attributes.next(item);) {
        if (item.error == XmlAttributeError::None && item.attribute.key == "name") return item.attribute.raw_value;
    }
    return std::nullopt;
}

// Whether the text holds a JUnit XML report of another test runner: a "testsuite" element not
// named "pytest", the name pytest gives the suite of its reports. Such a report is not pytest's
// output, and pytest's report of a run would drop it.
bool holds_other_test_suite(std::string_view text) {
    constexpr std::string_view kSuite = "<testsuite";
    for (std::size_t at = text.find(kSuite); at != std::string_view::npos; at = text.find(kSuite, at)) {
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos) return false;
        std::string_view content = text.substr(at + 1, close - at - 1);
        if (content.ends_with('/')) content.remove_suffix(1);
        const XmlTag tag(content);
        if (tag.name() == "testsuite" && name_attribute(tag) != "pytest") return true;
        at = close;
    }
    return false;
}

}  // namespace

std::type_index PytestPlugin::type_id() const { return typeid(PytestPlugin); }

std::pair<bool, float> PytestPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    // An XML document (a JUnit report naming pytest among them) is never a run's output.
    if (trim_start(text).starts_with('<')) return {false, kConfidence};
    return {pytest_plugin::shows_run(text, slice.line_table) && !holds_other_test_suite(text), kConfidence};
}

ClaimLiterals PytestPlugin::claim_literals() const { return ClaimLiterals::any_of(pytest_plugin::run_line_literals()); }

PluginOutput PytestPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view input = slice.text.view();
    const CowText cleaned = strip_ansi_cow(input);
    const pytest_plugin::RunsElsewhere elsewhere(ctx.input, slice.start_line);
    const std::string_view text = cleaned.view();
    std::string report = keep_error_signal(
        text, pytest_plugin::compact_pytest(text, ctx.dict_manager, elsewhere, line_feeds(slice, text)));
    return single_text_output(keep_final_line_feed(input, guard_no_inflation(input, std::move(report))),
                              kPytestPluginName);
}

PluginOutput PytestPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string PytestPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    const DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    return expand_with_dictionary(text, dictionary);
}

bool PytestPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return expansion_may_change(text, dictionary);
}

}  // namespace brevora
