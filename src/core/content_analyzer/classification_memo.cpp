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

// The hash of a text: of all of it when short, else of its size and three windows (head, middle,
// tail), so that a long text (a document's sample) is not read whole only to be hashed. Equal
// texts hash alike, and a hit is confirmed on the whole text.
std::size_t text_hash(std::string_view text) {
    constexpr std::size_t kWindow = 256;
    const std::hash<std::string_view> hash;
    if (text.size() <= 3 * kWindow) return hash(text);
    std::size_t h = text.size();
    for (const std::size_t at : {std::size_t{0}, (text.size() - kWindow) / 2, text.size() - kWindow}) {
        h = (h ^ hash(text.substr(at, kWindow))) * 0x9E3779B97F4A7C15ull;
    }
    return h;
}

}  // namespace

Classification ClassificationMemo::classify(std::string_view text) {
    if (std::getenv("BV_CC_DBG") != nullptr) return classifier().classify(text);
    const std::string_view key = without_final_line_ends(text);
    const std::size_t hash = text_hash(key);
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
