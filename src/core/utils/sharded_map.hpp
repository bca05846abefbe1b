// Concurrent hash map split into a power-of-two number of shards, each under its own reader/writer
// lock; shared by the worker threads of one compression (dictionary entries, repeated blocks).
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/utils/flat_text_map.hpp"

namespace brevora {

// Hash for std::string keys that also accepts std::string_view and C strings, so lookups with a
// borrowed text allocate nothing; it picks the shard of a text key.
struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <class K>
struct ShardedMapTraits {
  using Hash = std::hash<K>;
  using Equal = std::equal_to<K>;
};

template <>
struct ShardedMapTraits<std::string> {
  using Hash = TransparentStringHash;
  using Equal = std::equal_to<>;
};

// Keys that view texts kept elsewhere (which outlive the map's use of them).
template <>
struct ShardedMapTraits<std::string_view> {
  using Hash = TransparentStringHash;
  using Equal = std::equal_to<>;
};

// What one shard keeps its entries in: text keys go to a flat table, whose lookups touch little
// memory where a map holds many entries.
template <class K, class V, class Hash, class Equal>
struct ShardStorage {
  using type = std::unordered_map<K, V, Hash, Equal>;
};

template <class V>
struct ShardStorage<std::string, V, TransparentStringHash, std::equal_to<>> {
  using type = FlatTextMap<std::string, V>;
};

template <class V>
struct ShardStorage<std::string_view, V, TransparentStringHash, std::equal_to<>> {
  using type = FlatTextMap<std::string_view, V>;
};

// Default shard count: a power of two of about twice the hardware threads, between 2 and 128.
inline std::size_t default_shard_count() noexcept {
  static const std::size_t count = [] {
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(std::bit_ceil(threads * 2), 2, 128);
  }();
  return count;
}

template <class K, class V, class Hash = typename ShardedMapTraits<K>::Hash,
          class Equal = typename ShardedMapTraits<K>::Equal>
class ShardedMap {
 public:
  ShardedMap() : ShardedMap(default_shard_count()) {}

  // `shard_count` is rounded up to a power of two (at least 1, at most 65536).
  // The shards are made by the first insert (or reserve), so that a map that stays empty costs
  // next to nothing to make, read and drop.
  explicit ShardedMap(std::size_t shard_count)
      : shard_bits_(std::countr_zero(std::bit_ceil(std::clamp<std::size_t>(shard_count, 1, 65536)))) {}

  ShardedMap(const ShardedMap&) = delete;
  ShardedMap& operator=(const ShardedMap&) = delete;
  ~ShardedMap() { delete[] shards_.load(std::memory_order_acquire); }

  std::size_t shard_count() const noexcept { return std::size_t{1} << shard_bits_; }
  // Whether nothing was ever inserted or reserved: the map is empty and has no shards to walk.
  bool never_written() const noexcept { return made_shards() == nullptr; }

  // A copy of the value stored under `key`, read under the shard's read lock.
  template <class Q>
  std::optional<V> find(const Q& key) const {
    std::optional<V> found;
    find(key, [&](const V& value) { found.emplace(value); });
    return found;
  }

  // Calls `visit(const V&)` under the shard's read lock when `key` is present; returns whether it was.
  template <class Q, class Visit>
  bool find(const Q& key, Visit&& visit) const {
    const Shard* shards = made_shards();
    if (shards == nullptr) return false;
    const Shard& shard = shards[shard_index(key)];
    std::shared_lock lock(shard.mutex);
    auto it = shard.map.find(key);
    if (it == shard.map.end()) return false;
    std::invoke(std::forward<Visit>(visit), it->second);
    return true;
  }

  template <class Q>
  bool contains(const Q& key) const {
    return find(key, [](const V&) {});
  }

  // The value under `key`; when absent, `make()` builds it under the shard's write lock (after a
  // re-check, so exactly one caller builds it) and it is inserted. Returns a copy of the value.
  // `make` must not use this map.
  template <class Q, class Make>
  V get_or_insert_with(const Q& key, Make&& make) {
    Shard& shard = shard_for_writing(key);
    {
      std::shared_lock lock(shard.mutex);
      auto it = shard.map.find(key);
      if (it != shard.map.end()) return it->second;
    }
    std::unique_lock lock(shard.mutex);
    auto it = shard.map.find(key);
    if (it == shard.map.end()) it = shard.map.emplace(K(key), std::invoke(std::forward<Make>(make))).first;
    return it->second;
  }

  // The stored key and a copy of the value under `key`; when absent, `make()` builds the
  // (key, value) pair to insert under the shard's write lock (after a re-check, so exactly one
  // caller builds it). The key it builds equals `key` but may be stored elsewhere (a view of a
  // text the caller keeps). `make` must not use this map.
  // A text key is hashed once, for its shard and for both lookups and the insert in the shard.
  // `likely_new`: the caller expects the key to be absent, so the look under the read lock, which
  // then finds nothing, is left out.
  template <class Q, class Make>
  std::pair<K, V> get_or_emplace(const Q& key, Make&& make, bool likely_new = false) {
    const std::size_t hash = Hash{}(key);
    Shard& shard = shards_to_write()[shard_of_hash(hash)];
    if (!likely_new) {
      std::shared_lock lock(shard.mutex);
      auto it = find_in(shard.map, key, hash);
      if (it != shard.map.end()) return {it->first, it->second};
    }
    std::unique_lock lock(shard.mutex);
    auto it = find_in(shard.map, key, hash);
    if (it == shard.map.end()) {
      if constexpr (kFlatText) {
        it = shard.map.emplace_absent(hash, std::invoke(std::forward<Make>(make)));
      } else {
        it = shard.map.emplace(std::invoke(std::forward<Make>(make))).first;
      }
    }
    return {it->first, it->second};
  }

  // Inserts a new entry and returns its stored value, which keeps its place while the map
  // lives (entries are never moved). The key must be absent: a text key is hashed once and not
  // looked for.
  template <class Q, class W>
  const V& insert_new(Q&& key, W&& value) {
    const std::size_t hash = Hash{}(key);
    Shard& shard = shards_to_write()[shard_of_hash(hash)];
    std::unique_lock lock(shard.mutex);
    if constexpr (kFlatText) {
      return shard.map.emplace_absent(hash, {K(std::forward<Q>(key)), V(std::forward<W>(value))})->second;
    } else {
      return shard.map.emplace(K(std::forward<Q>(key)), V(std::forward<W>(value))).first->second;
    }
  }

  // Inserts `value` under `key` unless the key is present; returns whether it inserted. The test and
  // the insert happen under one write lock, so of concurrent callers with one key exactly one wins.
  template <class Q, class W>
  bool try_insert(Q&& key, W&& value) {
    Shard& shard = shard_for_writing(key);
    std::unique_lock lock(shard.mutex);
    if (shard.map.find(key) != shard.map.end()) return false;
    shard.map.emplace(K(std::forward<Q>(key)), V(std::forward<W>(value)));
    return true;
  }

  template <class Q, class W>
  void insert_or_assign(Q&& key, W&& value) {
    Shard& shard = shard_for_writing(key);
    std::unique_lock lock(shard.mutex);
    auto it = shard.map.find(key);
    if (it != shard.map.end()) {
      it->second = V(std::forward<W>(value));
    } else {
      shard.map.emplace(K(std::forward<Q>(key)), V(std::forward<W>(value)));
    }
  }

  // Room for about `more` further entries spread over the shards, so that a burst of inserts
  // does not rehash the shards on the way.
  void reserve_more(std::size_t more) {
    const std::size_t per_shard = more / shard_count() + more / (shard_count() * 8) + 1;
    Shard* shards = shards_to_write();
    for (std::size_t i = 0; i < shard_count(); ++i) {
      std::unique_lock lock(shards[i].mutex);
      shards[i].map.reserve(shards[i].map.size() + per_shard);
    }
  }

  // Sum of the shard sizes, each read under its read lock (not one atomic snapshot).
  std::size_t size() const {
    std::size_t total = 0;
    const Shard* shards = made_shards();
    for (std::size_t i = 0; shards != nullptr && i < shard_count(); ++i) {
      std::shared_lock lock(shards[i].mutex);
      total += shards[i].map.size();
    }
    return total;
  }

  bool empty() const { return size() == 0; }

  // The size of shard `shard` alone, read under its read lock.
  std::size_t shard_size(std::size_t shard) const {
    const Shard* shards = made_shards();
    if (shards == nullptr || shard >= shard_count()) return 0;
    std::shared_lock lock(shards[shard].mutex);
    return shards[shard].map.size();
  }

  // The size of shard `shard` of a settled map, one that no thread writes any more (its writers
  // have finished, and what they wrote is seen by the caller): read without the lock.
  std::size_t settled_shard_size(std::size_t shard) const noexcept {
    const Shard* shards = made_shards();
    if (shards == nullptr || shard >= shard_count()) return 0;
    return shards[shard].map.size();
  }

  // Empties every shard in turn, each under its write lock.
  void clear() {
    Shard* shards = made_shards();
    for (std::size_t i = 0; shards != nullptr && i < shard_count(); ++i) {
      std::unique_lock lock(shards[i].mutex);
      shards[i].map.clear();
    }
  }

  // Copies of all entries, shard by shard (each shard read under its lock); no order is promised.
  std::vector<std::pair<K, V>> snapshot() const {
    std::vector<std::pair<K, V>> entries;
    const Shard* shards = made_shards();
    for (std::size_t i = 0; shards != nullptr && i < shard_count(); ++i) {
      std::shared_lock lock(shards[i].mutex);
      entries.insert(entries.end(), shards[i].map.begin(), shards[i].map.end());
    }
    return entries;
  }

  // Calls `visit(const K&, const V&)` for every entry in place, shard by shard, each under its
  // read lock (the visitor must not use the map); the references stay valid until the map
  // changes.
  template <class Visit>
  void visit(Visit&& visit) const {
    visit_shards(0, shard_count(), visit);
  }
  // The same for the shards from `first` to `last` only, so that callers can share the work.
  template <class Visit>
  void visit_shards(std::size_t first, std::size_t last, Visit&& visit) const {
    const Shard* shards = made_shards();
    for (std::size_t i = first; shards != nullptr && i < last && i < shard_count(); ++i) {
      std::shared_lock lock(shards[i].mutex);
      for (const auto& [key, value] : shards[i].map) std::invoke(visit, key, value);
    }
  }

  // visit_shards over a settled map (see settled_shard_size), without taking the locks.
  template <class Visit>
  void visit_settled_shards(std::size_t first, std::size_t last, Visit&& visit) const {
    const Shard* shards = made_shards();
    for (std::size_t i = first; shards != nullptr && i < last && i < shard_count(); ++i) {
      for (const auto& [key, value] : shards[i].map) std::invoke(visit, key, value);
    }
  }

  // Calls `visit(const K&, const V&)` for every entry of a snapshot, without holding any lock, so
  // the visitor may use the map.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [key, value] : snapshot()) std::invoke(visit, key, value);
  }

 private:
  using Storage = typename ShardStorage<K, V, Hash, Equal>::type;
  // Text keys in a flat table, which hashes them as Hash does (TextIndex::hash_of), so one hash
  // serves the shard and the table.
  static constexpr bool kFlatText = std::is_same_v<Hash, TransparentStringHash> &&
                                    std::is_same_v<Storage, FlatTextMap<K, V>>;

  struct alignas(64) Shard {
    mutable std::shared_mutex mutex;
    Storage map;
  };

  template <class Q>
  std::size_t shard_index(const Q& key) const {
    if (shard_bits_ == 0) return 0;
    return shard_of_hash(Hash{}(key));
  }
  std::size_t shard_of_hash(std::size_t hash) const {
    if (shard_bits_ == 0) return 0;
    // The table inside the shard reads the low bits of the hash; mixing keeps the two uses independent.
    const std::uint64_t mixed = static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(mixed >> (64 - shard_bits_));
  }

  template <class Q>
  static auto find_in(Storage& map, const Q& key, std::size_t hash) {
    if constexpr (kFlatText) {
      return map.find_hashed(key, hash);
    } else {
      return map.find(key);
    }
  }

  // The shards, or null while nothing has been written.
  Shard* made_shards() const noexcept { return shards_.load(std::memory_order_acquire); }

  // The shards, made now when they are not yet; of two threads making them at once, one's are kept.
  Shard* shards_to_write() {
    if (Shard* shards = made_shards()) return shards;
    Shard* made = new Shard[shard_count()]();
    Shard* expected = nullptr;
    if (shards_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    delete[] made;
    return expected;
  }

  template <class Q>
  Shard& shard_for_writing(const Q& key) {
    return shards_to_write()[shard_index(key)];
  }

  int shard_bits_;
  std::atomic<Shard*> shards_{nullptr};
};

// A set on the same sharded layout; `insert` is an atomic test-and-insert.
template <class K, class Hash = typename ShardedMapTraits<K>::Hash,
          class Equal = typename ShardedMapTraits<K>::Equal>
class ShardedSet {
 public:
  ShardedSet() = default;
  explicit ShardedSet(std::size_t shard_count) : map_(shard_count) {}

  // Returns true when `key` was absent and is now present.
  template <class Q>
  bool insert(Q&& key) {
    return map_.try_insert(std::forward<Q>(key), Present{});
  }
  template <class Q>
  bool contains(const Q& key) const {
    return map_.contains(key);
  }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  void clear() { map_.clear(); }
  std::size_t shard_count() const noexcept { return map_.shard_count(); }

 private:
  struct Present {};
  ShardedMap<K, Present, Hash, Equal> map_;
};

}  // namespace brevora
