#pragma once
// A map keyed by texts whose entries lie in one sequence, in the order they came, found through
// a flat table of numbers: a lookup reads a slot and, on a likely hit, the one entry it names.

#include <cstddef>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

#include "core/utils/text_index.hpp"

namespace brevora {

// The part of std::unordered_map that a shard of ShardedMap uses, for keys that are texts
// (std::string, or std::string_view of texts kept elsewhere). Entries are never moved, so
// references to them stay valid while the map lives (until clear()); iteration goes in the
// order the entries came.
template <class K, class V>
class FlatTextMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::deque<value_type>::iterator;
    using const_iterator = typename std::deque<value_type>::const_iterator;

    iterator begin() noexcept { return entries_ ? entries_->begin() : iterator(); }
    iterator end() noexcept { return entries_ ? entries_->end() : iterator(); }
    const_iterator begin() const noexcept { return entries_ ? entries_->cbegin() : const_iterator(); }
    const_iterator end() const noexcept { return entries_ ? entries_->cend() : const_iterator(); }
    std::size_t size() const noexcept { return entries_ ? entries_->size() : 0; }

    template <class Q>
    iterator find(const Q& key) {
        return find_hashed(key, TextIndex::hash_of(std::string_view(key)));
    }
    // find with the key's TextIndex::hash_of computed by the caller, who hashes a long key once
    // for several uses.
    template <class Q>
    iterator find_hashed(const Q& key, std::uint64_t hash) {
        const std::string_view text(key);
        const auto found = index_.find_hashed(hash, [&](std::size_t n) { return text_of()(n) == text; });
        return found ? begin() + static_cast<std::ptrdiff_t>(*found) : end();
    }
    template <class Q>
    const_iterator find(const Q& key) const {
        const auto found = index_.find(std::string_view(key), text_of());
        return found ? begin() + static_cast<std::ptrdiff_t>(*found) : end();
    }

    // Inserts the entry unless its key is present; the entry of the key, and whether it is new.
    std::pair<iterator, bool> emplace(value_type entry) {
        const std::string_view key(entry.first);
        const std::uint64_t hash = TextIndex::hash_of(key);
        const auto is_key = [&](std::size_t n) { return std::string_view((*entries_)[n].first) == key; };
        if (const auto found = index_.find_hashed(hash, is_key)) {
            return {begin() + static_cast<std::ptrdiff_t>(*found), false};
        }
        return {emplace_absent(hash, std::move(entry)), true};
    }
    // Inserts an entry whose key the caller has just failed to find (under the same lock);
    // `hash` is the key's TextIndex::hash_of.
    iterator emplace_absent(std::uint64_t hash, value_type entry) {
        if (!entries_) entries_ = std::make_unique<std::deque<value_type>>();
        entries_->push_back(std::move(entry));
        try {
            index_.insert_hashed(hash, [](std::size_t) { return false; });
        } catch (...) {
            entries_->pop_back();
            throw;
        }
        return entries_->end() - 1;
    }
    template <class Q, class W>
    std::pair<iterator, bool> emplace(Q&& key, W&& value) {
        return emplace(value_type(std::forward<Q>(key), std::forward<W>(value)));
    }

    void reserve(std::size_t count) { index_.reserve(count); }
    void clear() noexcept {
        index_.clear();
        entries_.reset();
    }

private:
    auto text_of() const {
        return [this](std::size_t n) { return std::string_view((*entries_)[n].first); };
    }

    // Made by the first entry: an empty sequence would take memory of its own, and a
    // sharded map holds many that may stay empty.
    std::unique_ptr<std::deque<value_type>> entries_;
    TextIndex index_;  // numbers the entries' keys by their place in *entries_
};

}  // namespace brevora
