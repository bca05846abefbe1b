// Reads one YAML document into a YamlValue (over libfyaml's event parser), with the core
// schema, custom tags kept, aliases expanded within a budget, and hostile inputs refused.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/utils/yaml/yaml_value.hpp"

namespace brevora {

// Collections nested deeper than this are refused.
inline constexpr std::size_t kYamlMaxDepth = 128;
// The values built, aliases expanded, may number at most this many per input byte (plus a
// small allowance), so that a document of nested aliases fails fast.
inline constexpr std::size_t kYamlNodesPerByte = 10;

// The document, or nothing when the text is not YAML, is not valid UTF-8, holds a second
// document, repeats a key within a mapping, uses an unknown alias, or exceeds the two limits
// above. A text without any document (empty, or comments only) is null.
std::optional<YamlValue> parse_yaml(std::string_view text);

}  // namespace brevora
