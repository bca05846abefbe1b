/*
 * Collects mapping entries in insertion order and finds equal keys by hash, then by comparison.
 * Both insert methods hash the key once, call find(), and append() only when it returns
 * entries_.size(). entries_ and hashes_ run in parallel, and slots_ refers to them by index, so
 * entries must not be removed or reordered.
 */
#include "core/utils/yaml/yaml_mapping_builder.hpp"

#include <bit>

namespace brevora {

std::size_t YamlMappingBuilder::find(const YamlValue& key, std::size_t hash) const {
    if (slots_.empty()) {
        for (std::size_t i = 0; i < hashes_.size(); ++i) {
            if (hashes_[i] == hash && entries_[i].first == key) return i;
        }
        return entries_.size();
    }
    const std::size_t mask = slots_.size() - 1;
    // Ends at an empty slot, which exists because the table is at most half full.
    for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const std::size_t i = slots_[slot] - 1;
        if (hashes_[i] == hash && entries_[i].first == key) return i;
    }
    return entries_.size();
}

void YamlMappingBuilder::index_entry(std::size_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hashes_[index] & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = index + 1;
}

void YamlMappingBuilder::append(YamlValue key, YamlValue value, std::size_t hash) {
    entries_.emplace_back(std::move(key), std::move(value));
    hashes_.push_back(hash);
    if (entries_.size() <= kLinearEntries) return;
    if (2 * entries_.size() > slots_.size()) {
        // The 17th entry creates bit_ceil(68) = 128 slots; the 65th exceeds half of them and
        // rebuilds with bit_ceil(260) = 512. The power of two lets a mask replace the modulo.
        slots_.assign(std::bit_ceil(4 * entries_.size()), 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) index_entry(i);
    } else {
        index_entry(entries_.size() - 1);
    }
}

bool YamlMappingBuilder::insert(YamlValue key, YamlValue value) {
    const std::size_t hash = key.hash();
    if (find(key, hash) != entries_.size()) return false;
    append(std::move(key), std::move(value), hash);
    return true;
}

void YamlMappingBuilder::insert_or_assign(YamlValue key, YamlValue value) {
    const std::size_t hash = key.hash();
    if (const std::size_t index = find(key, hash); index != entries_.size()) {
        // The entry keeps its first key and its position; only the value changes.
        entries_[index].second = std::move(value);
        return;
    }
    append(std::move(key), std::move(value), hash);
}

}  // namespace brevora
