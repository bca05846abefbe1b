// Builds a YAML mapping in document order while finding equal keys quickly: the reader rejects
// a repeated key, the summariser lets a later value replace an earlier one. Small mappings are
// searched in place; an index of key hashes is built once a mapping grows past a few entries.
#pragma once

#include <cstddef>
#include <vector>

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

    // Appends the entry and indexes it once the mapping has grown past kLinearEntries.
    void append(YamlValue key, YamlValue value, std::size_t hash);
    // Puts entry `index` into the open-addressing table.
    void index_entry(std::size_t index);

    static constexpr std::size_t kLinearEntries = 16;
    YamlValue::Mapping entries_;
    std::vector<std::size_t> hashes_;  // per entry
    // Entry index + 1 per slot (0: empty), linear probing; at most half full. Empty while small.
    std::vector<std::size_t> slots_;
};

}  // namespace brevora
