#pragma once
// The "yaml" plugin: a YAML document becomes a bounded summary of itself behind a "$YAML|"
// line (depth, sequence length and long strings capped, long keys as macro references).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/yaml/yaml_value.hpp"

namespace brevora {

inline constexpr std::string_view kYamlPluginName = "yaml";
inline constexpr std::uint8_t kYamlPluginPriority = 145;
inline constexpr std::string_view kYamlHeader = "$YAML|\n";
// What stands in place of a value nested deeper than max_depth.
inline constexpr std::string_view kYamlDepthMarker = "...depth limit...";

class YamlPlugin final : public Plugin {
public:
    // A sequence keeps its first this many items; of the rest only those that name an error,
    // and a line counting each run of items left out.
    std::size_t max_items = 50;
    // A string value longer than this many bytes is path-compacted.
    std::size_t max_string_len = 100;
    // Values below this depth (the document is at depth 0) become the depth marker.
    std::size_t max_depth = 20;
    // String keys of mappings are registered as dictionary macros.
    bool register_keys = true;

    std::type_index type_id() const override;
    std::string_view name() const override { return kYamlPluginName; }
    std::uint8_t priority() const override { return kYamlPluginPriority; }
    // At least four of the first 20 lines, leading white space removed, begin with "-" or a
    // "key:" (letters, digits, "_", "-"; not digits alone), and the whole text is one YAML
    // document of data: it neither begins indented nor ends before a value, parses as a sequence
    // or as a mapping that holds more than scalars, is no listing aligned for reading and no list
    // of prose. The confidence is 0.85 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The "-" of a sequence item or document marker and the ":" of a key line.
    ClaimLiterals claim_literals() const override;
    // One Text token: "$YAML|\n" and the written summary, unless that is longer than the
    // input; a text that is not a whole YAML document as can_handle takes it unchanged.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Takes every "$YAML|" line off and expands the "$M" and "$P" references; a text without
    // such a line comes back unchanged.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    std::vector<std::string_view> chain_plugins() const override { return {"smart_path"}; }
    // The text read and written back in the writer's layout, or unchanged when it is not YAML.
    std::string normalize(std::string_view text) const override;

    // The summary of a value at `depth`: see the fields above. String keys lose their tags;
    // a key equal to an earlier one after registration replaces that entry's value in place.
    // Tagged values are kept whole.
    YamlValue summarise_structured_value(YamlValue value, DictionaryManager* manager, std::size_t depth) const;

private:
    // The items of a sequence at `depth`, summarised: the first max_items, and after them those
    // that name an error, each in its place; every run of items left out becomes one line that
    // counts them.
    YamlValue::Sequence summarise_sequence(YamlValue::Sequence items, DictionaryManager* manager,
                                           std::size_t depth) const;
};

}  // namespace brevora
