#include "plugins/pytest_plugin/pytest_run_lines.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"

namespace brevora::pytest_plugin {

namespace {

// A run line holds one of them: the headers' words, the collected line's, a node id's file part,
// the end of a progress mark, an xdist worker's name, or an outcome word of the closing count
// line.
constexpr std::string_view kRunLineLiterals[] = {
    "test session starts", "short test summary info", "collected ", ".py::", "%]", "[gw", "no tests ran",
    " passed",  " failed",  " error",   " skipped", " xfailed", " xpassed", " deselected",
    " warning", " rerun",
};

constinit const Lazy<LiteralMatcher> g_run_line_literals{[] {
    return LiteralMatcher(std::vector<std::string_view>(std::begin(kRunLineLiterals), std::end(kRunLineLiterals)));
}};

// Matched against a line without its surrounding white space.
constinit const LazyRegex kRunLine{
    R"(^(?:)"
    R"(=+ (?:test session starts|short test summary info) =+$)"
    R"(|collected \d+ items?(?:\s|$))"
    R"(|(?:=+ )?(?:no tests ran)"
    R"(|\d+ (?:failed|passed|skipped|deselected|xfailed|xpassed|errors?|warnings?|reruns?))"
    R"((?:, \d+ (?:failed|passed|skipped|deselected|xfailed|xpassed|errors?|warnings?|reruns?))*))"
    R"( in \d+(?:\.\d+)?s(?: \([\d:.]+\))?(?: =+)?$)"
    R"(|(?:PASSED|FAILED|ERROR) \S+\.py::)"
    R"(|\[gw\d+\] )"
    R"(|\S+\.py::(?:\w+::)*test_\w)"
    R"(|(?:\S+\.py )?[.FEsxXR]+ +\[ *\d+%\]$)"
    R"(|\S+\.py::.*\s(?:PASSED|FAILED|ERROR)(?:\s|$))"
    R"())",
    "pytest run line pattern"};

}  // namespace

std::span<const std::string_view> run_line_literals() noexcept { return kRunLineLiterals; }

bool holds_run_line(std::string_view text) {
    const LiteralMatcher& literals = *g_run_line_literals;
    // `from` is always a line start, so each line is read at most once.
    for (std::size_t from = 0; from < text.size();) {
        const std::optional<LiteralMatch> hit = literals.find_at(text, from);
        if (!hit) return false;
        const std::size_t feed_before = text.substr(from, hit->start - from).rfind('\n');
        const std::size_t start = feed_before == std::string_view::npos ? from : from + feed_before + 1;
        const std::size_t end = std::min(text.find('\n', hit->end), text.size());
        if (kRunLine->is_match(trim(text.substr(start, end - start)))) return true;
        from = end + 1;
    }
    return false;
}

}  // namespace brevora::pytest_plugin
