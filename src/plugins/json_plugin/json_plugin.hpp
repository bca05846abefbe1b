#pragma once
// The "json" plugin: a text that is one JSON object or array becomes one compact line behind
// "$JSON|", with long keys as macro references and long strings path-compacted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/json/json_value.hpp"

namespace brevora {

inline constexpr std::string_view kJsonPluginName = "json";
inline constexpr std::uint8_t kJsonPluginPriority = 146;
inline constexpr std::string_view kJsonHeader = "$JSON|";

class JsonPlugin final : public Plugin {
public:
    // A string value longer than this many bytes is path-compacted.
    std::size_t max_string_len = 100;
    // Object keys are registered as dictionary macros.
    bool register_keys = true;

    std::type_index type_id() const override;
    std::string_view name() const override { return kJsonPluginName; }
    std::uint8_t priority() const override { return kJsonPluginPriority; }
    // (true, 1.0) for a text that, trimmed, begins with "{" or "[", ends with "}" or "]" and
    // is one JSON value as a whole; no match otherwise. Validates without building a value.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The brackets that open an object or an array.
    ClaimLiterals claim_literals() const override;
    // One Text token: "$JSON|{compact json}\n" for such a text, unless that is longer than the
    // input; any other text unchanged.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Takes "$JSON|" off every line that begins with it and expands the "$M" and "$P"
    // references; a text without such a line comes back unchanged.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;

    // The value with long strings path-compacted and keys registered as macros (both only with
    // a manager); objects come out in the byte order of their new keys, a later equal key
    // winning. Arrays keep every element.
    JsonValue summarise_json_value(JsonValue value, DictionaryManager* manager) const;
};

}  // namespace brevora
