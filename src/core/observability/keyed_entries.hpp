#pragma once
// A small map from text keys to values that keeps its keys in first-appearance order; the
// per-key figures of the observability collector and of the dispatch statistics use it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/utils/sharded_map.hpp"

namespace brevora {

// A few keys (a call's plugins and routes, as a rule) are found by reading the list; an index
// is made only once the list grows past them.
template <class V>
class KeyedEntries {
public:
    using Entry = std::pair<std::string, V>;

    // The value of `key`, created value-initialised on first use. Looking up a known key
    // allocates nothing.
    V& operator[](std::string_view key) {
        if (const std::optional<std::size_t> at = position(key)) return entries_[*at].second;
        entries_.emplace_back(std::string(key), V{});
        if (entries_.size() > kListedKeys) {
            if (index_.empty()) {
                for (std::size_t i = 0; i + 1 < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
            }
            index_.emplace(entries_.back().first, entries_.size() - 1);
        }
        return entries_.back().second;
    }

    const V* find(std::string_view key) const {
        const std::optional<std::size_t> at = position(key);
        return at ? &entries_[*at].second : nullptr;
    }

    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    static constexpr std::size_t kListedKeys = 8;

    std::optional<std::size_t> position(std::string_view key) const {
        if (index_.empty()) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].first == key) return i;
            }
            return std::nullopt;
        }
        const auto it = index_.find(key);
        return it == index_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }

    std::vector<Entry> entries_;
    // Empty while the list holds at most kListedKeys entries.
    std::unordered_map<std::string, std::size_t, TransparentStringHash, std::equal_to<>> index_;
};

}  // namespace brevora
