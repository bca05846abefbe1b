// Builds a YAML mapping in document order while finding equal keys in constant time: the
// reader rejects a repeated key, the summariser lets a later value replace an earlier one.
#pragma once

#include <cstddef>
#include <unordered_map>

#include "core/utils/yaml/yaml_value.hpp"

namespace brevora {

class YamlMappingBuilder {
public:
    // Appends the entry; false (and nothing added) when an equal key is there already.
    bool insert(YamlValue key, YamlValue value);
    // Appends the entry, or puts the value in the place of an equal key's entry.
    void insert_or_assign(YamlValue key, YamlValue value);

    YamlValue::Mapping take() && { return std::move(entries_); }

private:
    // The index of the entry whose key equals `key`, or entries_.size().
    std::size_t find(const YamlValue& key, std::size_t hash) const;

    YamlValue::Mapping entries_;
    std::unordered_multimap<std::size_t, std::size_t> by_hash_;  // key hash to entry index
};

}  // namespace brevora
