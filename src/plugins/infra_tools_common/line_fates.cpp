/*
 * Turns one decision per line into the compacted text, in a single pass between the head and tail
 * records; `fates` must run parallel to `lines`.
 */
#include "plugins/infra_tools_common/line_fates.hpp"

#include <algorithm>

#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

std::string written_with_fates(std::string_view text, const std::vector<std::string_view>& lines,
                               std::vector<LineFate> fates, std::vector<std::string> head,
                               std::vector<std::string> tail) {
    std::size_t first = 0;
    while (first < lines.size() && trim(lines[first]).empty()) ++first;
    // The first line is written whatever its fate: dropping it changes nothing.
    const bool changed = std::any_of(fates.begin(), fates.end(), [&](const LineFate& fate) {
        // A record counts as a change even on the first line, while a bare drop there does not.
        return fate.record_text.has_value() || (fate.owned && &fate != &fates[first]);
    });
    if (!changed && head.empty() && tail.empty()) return std::string(text);
    std::vector<std::string> out;
    // A line that is not the tool's keeps its white space, the tool's own opens trimmed.
    if (first < lines.size()) out.emplace_back(fates[first].owned ? trim(lines[first]) : lines[first]);
    for (std::string& record : head) out.push_back(std::move(record));
    for (std::size_t i = first; i < lines.size(); ++i) {
        LineFate& fate = fates[i];
        if (fate.record_text) {
            // The first line is already out, so its record is skipped when equal to it: "STATUS:
            // ok" with the record "STATUS: ok" appears once, but a differing record follows the
            // head.
            if (i != first || *fate.record_text != trim(lines[first])) out.push_back(std::move(*fate.record_text));
        } else if (!fate.owned && i != first && !trim(lines[i]).empty()) {
            out.emplace_back(lines[i]);
        }
    }
    for (std::string& record : tail) out.push_back(std::move(record));
    // If just the first line was collected, this returns the whole input, not that line.
    return join_lines_or_original(std::move(out), text);
}

}  // namespace brevora
