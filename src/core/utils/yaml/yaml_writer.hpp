// Writes a YamlValue as one YAML document in block style, ending with "\n", so that
// parse_yaml reads back the same value: strings that would read as something else are quoted.
#pragma once

#include <string>

#include "core/utils/yaml/yaml_value.hpp"

namespace brevora {

// Mappings as "key: value" lines indented by two spaces per level, sequences as "- item"
// lines (not indented below a key), empty collections as "{}" and "[]", tags before their
// value, keys that are collections or very long after "? ". Scalars are plain where that
// reads back as the same value, otherwise double-quoted with escapes.
std::string write_yaml(const YamlValue& value);

}  // namespace brevora
