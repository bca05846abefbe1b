#include "plugins/xml_html_plugin/xml_html_plugin.hpp"

#include <algorithm>
#include <optional>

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

std::ptrdiff_t count_of(std::string_view text, char byte) { return std::count(text.begin(), text.end(), byte); }

// The "<" and ">" of a prefix, counted as far as the markup they make is enough.
struct MarkupCount {
    std::ptrdiff_t opens = 0;
    std::ptrdiff_t closes = 0;
};

// Two "<", two ">" and a "</" in the prefix, or nothing; the count of "<" alone tells most texts.
std::optional<MarkupCount> enough_markup(std::string_view prefix) {
    MarkupCount count;
    count.opens = count_of(prefix, '<');
    if (count.opens < 2) return std::nullopt;
    count.closes = count_of(prefix, '>');
    if (count.closes < 2 || !contains(prefix, "</")) return std::nullopt;
    return count;
}

// Whether a prefix that opens with text, holding `count` markup characters, holds enough markup
// beside a pytest report in it: a row of "=" of pytest's (a section's title, the closing counts)
// makes the text a report, and the lines pytest marks in a traceback ("E   ", ">   ") and its
// tests' header rows hold the values compared and the tests' ids ("test_a[<b>x</b>]"), no markup
// of a document. Only the lines that open with "=", "_", "E" or ">" are read for pytest's forms.
bool has_markup_beside_pytest_report(std::string_view prefix, MarkupCount count) {
    bool end_tag = false;
    for (std::size_t at = 0; at < prefix.size();) {
        const std::size_t feed = std::min(prefix.find('\n', at), prefix.size());
        const std::string_view line = prefix.substr(at, feed - at);
        at = feed + 1;
        const char first = line.empty() ? '\0' : line.front();
        if (first == '=' && pytest_plugin::ends_section(pytest_plugin::line_kind(line))) return false;
        if ((first == '_' && pytest_plugin::is_report_row(line)) ||
            ((first == 'E' || first == '>') && pytest_plugin::is_marked_traceback_line(line))) {
            count.opens -= count_of(line, '<');
            count.closes -= count_of(line, '>');
        } else {
            end_tag = end_tag || contains(line, "</");
        }
    }
    return count.opens >= 2 && count.closes >= 2 && end_tag;
}

}  // namespace

std::type_index XmlHtmlPlugin::type_id() const { return typeid(XmlHtmlPlugin); }

std::pair<bool, float> XmlHtmlPlugin::can_handle(const Slice& slice) const {
    const std::string_view prefix = prefix_floor(slice.text.view(), kDetectBytes);
    const std::optional<MarkupCount> count = enough_markup(prefix);
    if (!count) return {false, kConfidence};
    if (!trim_start(prefix).starts_with('<') && !has_markup_beside_pytest_report(prefix, *count)) {
        return {false, kConfidence};
    }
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
