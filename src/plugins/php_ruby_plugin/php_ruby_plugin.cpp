#include "plugins/php_ruby_plugin/php_ruby_plugin.hpp"

#include <algorithm>
#include <array>

#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/plugin_common/quoted_strings.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::php_ruby_plugin::methods";

constexpr float kErrorConfidence = 0.9f;
constexpr float kPageConfidence = 0.95f;

// The labels of PHP's errors as it prints them into a web page ("<b>Fatal error</b>:  Uncaught ...").
constexpr std::array<std::string_view, 2> kPhpHtmlErrorLabels = {"<b>Fatal error</b>:", "<b>Warning</b>:"};

// The markers of error output of the interpreters and tools, then of framework error pages.
constexpr std::string_view kMarkers[] = {"Fatal error:",   "PHP Stack trace:", "Uncaught Error:",
                                         "ActionView::Template::Error", ".rb:", "rake aborted!",
                                         kPhpHtmlErrorLabels[0], kPhpHtmlErrorLabels[1], "<title>Whoops!",
                                         "exception_title", "sf-stacktrace"};
constexpr std::size_t kErrorOutputMarkers = 8;
const Lazy<KeywordTable> g_markers{[] {
    return KeywordTable(std::vector<std::vector<std::string_view>>{
        {std::begin(kMarkers), std::begin(kMarkers) + kErrorOutputMarkers},
        {std::begin(kMarkers) + kErrorOutputMarkers, std::end(kMarkers)}});
}};

// Whether a marker of error output stands in the text's own words: escaped into a quoted string
// (the error field of a JSON log record) it makes no interpreter output.
bool holds_error_output_marker(std::string_view text) {
    return std::any_of(std::begin(kMarkers), std::begin(kMarkers) + kErrorOutputMarkers,
                       [text](std::string_view marker) { return occurs_outside_quoted_strings(text, marker); });
}

// An error page, or PHP's errors in their HTML form: the text that loses its tags.
bool is_html_error_text(std::string_view text) {
    return contains(text, "<html>") || contains(text, "<div") ||
           std::any_of(kPhpHtmlErrorLabels.begin(), kPhpHtmlErrorLabels.end(),
                       [text](std::string_view label) { return contains(text, label); });
}

constinit const LazyRegex kRequestId{R"(\b[0-9a-f]{32}\b)"};

}  // namespace

std::string strip_html_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', copied)) {
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;  // no later "<" is closed either
        out.append(text.substr(copied, open - copied));
        copied = close + 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::type_index PhpRubyPlugin::type_id() const { return typeid(PhpRubyPlugin); }

std::pair<bool, float> PhpRubyPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    const std::optional<std::size_t> row = g_markers->first_row(text);
    if (!row) return {false, kErrorConfidence};
    if (*row == 0 && holds_error_output_marker(text)) return {true, kErrorConfidence};
    const bool page = std::any_of(std::begin(kMarkers) + kErrorOutputMarkers, std::end(kMarkers),
                                  [text](std::string_view marker) { return contains(text, marker); });
    return {page, page ? kPageConfidence : kErrorConfidence};
}

ClaimLiterals PhpRubyPlugin::claim_literals() const { return ClaimLiterals::any_of(kMarkers); }

PluginOutput PhpRubyPlugin::compress(const Slice& slice, PluginCallContext&) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    const bool strip = options_.strip_html && is_html_error_text(text);
    return single_text_output(strip ? strip_html_tags(text) : std::string(text), kPhpRubyPluginName);
}

PluginOutput PhpRubyPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string PhpRubyPlugin::normalize(std::string_view text) const {
    const std::string stripped = options_.strip_html ? strip_html_tags(text) : std::string(text);
    return kRequestId->replace_all_literal(stripped, "[ID]").into_string();
}

}  // namespace brevora
