#include "core/utils/yaml/yaml_mapping_builder.hpp"

namespace brevora {

std::size_t YamlMappingBuilder::find(const YamlValue& key, std::size_t hash) const {
    const auto [first, last] = by_hash_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (entries_[it->second].first == key) return it->second;
    }
    return entries_.size();
}

bool YamlMappingBuilder::insert(YamlValue key, YamlValue value) {
    const std::size_t hash = key.hash();
    if (find(key, hash) != entries_.size()) return false;
    by_hash_.emplace(hash, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
}

void YamlMappingBuilder::insert_or_assign(YamlValue key, YamlValue value) {
    const std::size_t hash = key.hash();
    if (const std::size_t index = find(key, hash); index != entries_.size()) {
        entries_[index].second = std::move(value);
        return;
    }
    by_hash_.emplace(hash, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
}

}  // namespace brevora
