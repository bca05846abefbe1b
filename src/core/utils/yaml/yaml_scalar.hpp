// The YAML 1.2 core schema: what a plain (unquoted, untagged) scalar stands for. "on" and
// "yes" stay strings, "8080" is an integer, "1e3" and ".inf" are floats, "~" is null.
#pragma once

#include <optional>
#include <string_view>

#include "core/utils/yaml/yaml_value.hpp"

namespace brevora {

// The value of a plain scalar: null, a boolean, a number, or else the string itself.
YamlValue resolve_plain_scalar(std::string_view text);

// The value of a scalar under one of the core tags "null", "bool", "int" or "float" (the
// suffix of "!!int"); nothing when the text is not of that kind or the tag is another.
std::optional<YamlValue> resolve_core_tagged_scalar(std::string_view suffix, std::string_view text);

}  // namespace brevora
