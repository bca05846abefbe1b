#include "plugins/xml_html_plugin/xml_html_plugin.hpp"

#include <algorithm>

#include "core/redaction/rewrite_redaction.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "core/utils/xml/xml_reader.hpp"
#include "plugins/pytest_plugin/pytest_run_lines.hpp"
#include "plugins/xml_html_plugin/blanks_between_tags.hpp"

namespace brevora {

namespace {

constexpr std::size_t kDetectBytes = 1000;
constexpr float kConfidence = 0.8f;

// The markup characters counted in the first bytes of a text.
struct MarkupCount {
    std::size_t opens = 0;   // "<"
    std::size_t closes = 0;  // ">"
    bool end_tag = false;    // a "</"

    void add(std::string_view text) {
        opens += static_cast<std::size_t>(std::count(text.begin(), text.end(), '<'));
        closes += static_cast<std::size_t>(std::count(text.begin(), text.end(), '>'));
        end_tag = end_tag || contains(text, "</");
    }
    bool enough() const noexcept { return opens >= 2 && closes >= 2 && end_tag; }
};

bool has_enough_markup(std::string_view prefix) {
    MarkupCount count;
    count.add(prefix);
    return count.enough();
}

// Whether a prefix that opens with text holds enough markup beside a pytest report in it: a row
// of "=" of pytest's (a section's title, the closing counts) makes the text a report, and the
// lines pytest marks in a traceback ("E   ", ">   ") and its tests' header rows hold the values
// compared and the tests' ids ("test_a[<b>x</b>]"), no markup of a document.
bool has_markup_beside_pytest_report(std::string_view prefix) {
    MarkupCount count;
    for (const std::string_view line : lines(prefix)) {
        if (line.starts_with('=') && pytest_plugin::ends_section(pytest_plugin::line_kind(line))) return false;
        if (!pytest_plugin::is_report_row(line) && !pytest_plugin::is_marked_traceback_line(line)) count.add(line);
    }
    return count.enough();
}

}  // namespace

std::type_index XmlHtmlPlugin::type_id() const { return typeid(XmlHtmlPlugin); }

std::pair<bool, float> XmlHtmlPlugin::can_handle(const Slice& slice) const {
    const std::string_view prefix = prefix_floor(slice.text.view(), kDetectBytes);
    if (!has_enough_markup(prefix)) return {false, kConfidence};
    if (!trim_start(prefix).starts_with('<') && !has_markup_beside_pytest_report(prefix)) return {false, kConfidence};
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
