#include "plugins/plugin_common/exception_summary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace brevora {

void append_exception_summary(const std::map<std::string_view, std::uint64_t>& counts, std::string& out) {
    // The map holds the types in byte order; a stable sort by count keeps that order among equals.
    std::vector<std::pair<std::string_view, std::uint64_t>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::uint64_t sum = 0;
    for (const auto& entry : ranked) sum += entry.second;
    fmt::format_to(std::back_inserter(out), "[SUMMARY] {} exceptions: ", sum);
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        fmt::format_to(std::back_inserter(out), "{}{} {}", i == 0 ? "" : ", ", ranked[i].second, ranked[i].first);
    }
    out += '\n';
}

}  // namespace brevora
