/*
 * Keeps two running counts for a bundler's output and turns them into one closing record. The
 * caller passes lines to the classify methods one at a time and asks for the summary after the
 * last.
 */
#include "plugins/webpack_vite_plugin/webpack_stats.hpp"

#include <iterator>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora::webpack_vite_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::webpack_vite_plugin::methods";

}  // namespace

void WebpackStats::classify_error(std::string_view line) {
    const DiagSpan span{kTarget, "classify_error", DiagLevel::Trace};
    if (contains(line, "ERROR in") || contains(line, "Module parse failed")) ++errors_;
}

void WebpackStats::classify_warning(std::string_view line) {
    const DiagSpan span{kTarget, "classify_warning", DiagLevel::Trace};
    // One test for both marks, so a line with the sign and "warning:" adds one, not two.
    if (contains(line, "warning:") || contains(line, kWarningSign)) ++warnings_;
}

std::optional<std::string> WebpackStats::summary_line() const {
    if (errors_ == 0 && warnings_ == 0) return std::nullopt;
    std::string out = "[BUILD_SUMMARY] ";
    if (errors_ > 0) fmt::format_to(std::back_inserter(out), "{} errors", errors_);
    // The comma needs both counts: 0 errors and 3 warnings give "[BUILD_SUMMARY] 3 warnings".
    if (errors_ > 0 && warnings_ > 0) out += ", ";
    if (warnings_ > 0) fmt::format_to(std::back_inserter(out), "{} warnings", warnings_);
    return out;
}

}  // namespace brevora::webpack_vite_plugin
