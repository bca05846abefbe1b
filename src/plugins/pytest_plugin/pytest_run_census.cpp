#include "plugins/pytest_plugin/pytest_run_census.hpp"

#include <algorithm>
#include <vector>

#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/sorted_lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/packed_numbers.hpp"
#include "plugins/pytest_plugin/pytest_run_lines.hpp"

namespace brevora::pytest_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::pytest_plugin::methods";

// The census opens with four numbers, the text's lines, its closing lines, its section ends and
// its short summaries' rows, then the numbers of the closing lines and those of the section ends
// (twice the line's number, plus 1 where it opens a section of tests' reports), each packed
// (packed_numbers.hpp); the names follow, one a line.
constexpr std::size_t kHeadNumbers = 4;

// Whether a line without its surrounding white space may be a closing count line, a row of "="
// or a short summary line of a failure or an error: by its first byte.
bool may_be_counted(std::string_view t) {
    const char c = t.front();
    return c == '=' || c == 'n' || is_ascii_digit(c) || c == 'F' || c == 'E';
}

// The index of the first of `count` ascending numbers, from the census' number `first` on, that
// is not below `wanted` (`count` when none is).
std::uint64_t first_not_below(std::string_view census, std::uint64_t first, std::uint64_t count, std::uint64_t wanted) {
    std::uint64_t low = 0, high = count;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (packed_number_at(census, first + middle) < wanted) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

}  // namespace

std::string run_census(std::string_view text) {
    const DiagSpan span{kTarget, "run_census", DiagLevel::Trace};
    const CowText visible = strip_ansi_cow(text);
    std::uint64_t count = 0;
    std::vector<std::uint64_t> closing;
    std::vector<std::uint64_t> ends;
    std::vector<std::string_view> names;
    std::uint64_t summaries = 0;
    for (const std::string_view line : lines(visible.view())) {
        ++count;
        const std::string_view t = trim(line);
        if (t.empty() || !may_be_counted(t)) continue;
        const RunLineKind kind = line_kind(line);
        if (ends_section(kind)) ends.push_back(2 * count + (opens_test_reports(bar_title(t)) ? 1 : 0));
        if (kind == RunLineKind::SectionBar && opens_short_summary(bar_title(t))) ++summaries;
        if (kind == RunLineKind::Closing) {
            closing.push_back(count);
        } else if (kind == RunLineKind::Summary && (t.starts_with("FAILED ") || t.starts_with("ERROR "))) {
            names.push_back(t);
            if (const std::size_t message = t.find(" - "); message != std::string_view::npos) {
                names.push_back(t.substr(0, message));
            }
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string census;
    append_packed_number(census, count);
    append_packed_number(census, closing.size());
    append_packed_number(census, ends.size());
    append_packed_number(census, summaries);
    for (const std::uint64_t number : closing) append_packed_number(census, number);
    for (const std::uint64_t number : ends) append_packed_number(census, number);
    for (const std::string_view name : names) census.append(name).append("\n");
    return census;
}

RunsElsewhere::RunsElsewhere(const WholeInput* input, std::uint64_t start_line)
    : census_(input != nullptr ? input->derived(&run_census) : std::string_view()), start_line_(start_line) {}

bool RunsElsewhere::summary_names(std::string_view outcome, std::string_view test) const {
    if (census_.empty()) return false;
    const std::size_t names_at = (kHeadNumbers + packed_number_at(census_, 1) + packed_number_at(census_, 2)) * kPackedNumberSize;
    std::string key;
    key.reserve(outcome.size() + 1 + test.size());
    key.append(outcome).append(" ").append(test);
    return find_sorted_line(census_.substr(names_at), key, '\n').has_value();
}

bool RunsElsewhere::closes_after(std::span<const std::size_t> closing, std::size_t lines) const {
    if (census_.empty() || start_line_ == 0 || lines == 0) return false;
    const std::uint64_t last = start_line_ + lines - 1;
    const std::uint64_t closing_count = packed_number_at(census_, 1);
    if (last > packed_number_at(census_, 0)) return false;
    // The numbers of the input's closing lines, ascending.
    const auto number = [&](std::uint64_t i) { return packed_number_at(census_, kHeadNumbers + i); };
    const auto holds = [&](std::uint64_t wanted) {
        const std::uint64_t at = first_not_below(census_, kHeadNumbers, closing_count, wanted);
        return at < closing_count && number(at) == wanted;
    };
    if (!std::all_of(closing.begin(), closing.end(), [&](std::size_t at) { return holds(start_line_ + at); })) {
        return false;
    }
    return closing_count > 0 && number(closing_count - 1) > last;
}

bool RunsElsewhere::opens_in_test_reports() const {
    if (census_.empty() || start_line_ <= 1) return false;
    const std::uint64_t first = kHeadNumbers + packed_number_at(census_, 1);
    const std::uint64_t before = first_not_below(census_, first, packed_number_at(census_, 2), 2 * start_line_);
    return before > 0 && packed_number_at(census_, first + before - 1) % 2 == 1;
}

bool RunsElsewhere::has_short_summary() const { return !census_.empty() && packed_number_at(census_, 3) > 0; }

}  // namespace brevora::pytest_plugin
