#pragma once
// A small map from text keys to values that keeps its keys in first-appearance order; the
// per-key figures of the observability collector and of the dispatch statistics use it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/utils/sharded_map.hpp"

namespace brevora {

template <class V>
class KeyedEntries {
public:
    using Entry = std::pair<std::string, V>;

    // The value of `key`, created value-initialised on first use. Looking up a known key
    // allocates nothing.
    V& operator[](std::string_view key) {
        auto it = index_.find(key);
        if (it != index_.end()) return entries_[it->second].second;
        entries_.emplace_back(std::string(key), V{});
        index_.emplace(entries_.back().first, entries_.size() - 1);
        return entries_.back().second;
    }

    const V* find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }

    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, TransparentStringHash, std::equal_to<>> index_;
};

}  // namespace brevora
