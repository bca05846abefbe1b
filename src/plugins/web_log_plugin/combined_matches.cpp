/*
 * Finds kept matches with a cursor that only moves forward through them.
 */
#include "plugins/web_log_plugin/combined_matches.hpp"

namespace brevora {

const CommonLayoutLine* CombinedMatches::find(std::string_view line) noexcept {
    while (next_ < found_.size() && found_[next_].first.data() < line.data()) ++next_;
    if (next_ == found_.size()) return nullptr;
    const auto& [kept, groups] = found_[next_];
    // Compares position and length, not text; a hit leaves the cursor on its entry.
    return kept.data() == line.data() && kept.size() == line.size() ? &groups : nullptr;
}

}  // namespace brevora
