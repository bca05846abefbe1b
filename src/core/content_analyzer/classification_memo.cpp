#include "core/content_analyzer/classification_memo.hpp"

#include <cstdlib>
#include <functional>

#include "core/content_classifier/features.hpp"

namespace brevora {

namespace {

std::string_view without_final_line_ends(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

Classification ClassificationMemo::classify(std::string_view text) {
    if (std::getenv("BV_CC_DBG") != nullptr) return classifier().classify(text);
    const std::string_view key = without_final_line_ends(text);
    const std::size_t hash = std::hash<std::string_view>{}(key);
    for (auto [it, end] = by_hash_.equal_range(hash); it != end; ++it) {
        const Entry& entry = entries_[it->second];
        if (entry.text == key) return entry.answer;
    }
    const Classification answer = classifier().classify(text);
    if (remembered_bytes_ + key.size() <= kMaxRememberedBytes) {
        remembered_bytes_ += key.size();
        by_hash_.emplace(hash, entries_.size());
        entries_.push_back(Entry{std::string(key), answer});
    }
    return answer;
}

}  // namespace brevora
