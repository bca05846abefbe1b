#pragma once
// The "toml_ini" plugin: configuration files recognised by their "[section]" headers and
// "key = value" lines; valid TOML is written back in the writer's layout behind "$TOML|".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/lines.hpp"

namespace brevora {

inline constexpr std::string_view kTomlIniPluginName = "toml_ini";
inline constexpr std::uint8_t kTomlIniPluginPriority = 145;
inline constexpr std::string_view kTomlHeader = "$TOML|\n";

class TomlIniPlugin final : public Plugin {
public:
    // This many "key = value" lines make a text TOML or INI without any section header.
    std::size_t min_key_lines = 3;

    std::type_index type_id() const override;
    std::string_view name() const override { return kTomlIniPluginName; }
    std::uint8_t priority() const override { return kTomlIniPluginPriority; }
    // Over the first 40 lines (blank and ";" or "#" comment lines skipped): min_key_lines key
    // lines, or a section header and a key line, before any row of "_" of a pytest report (a
    // test's header, the row between two frames of its traceback). The confidence is 0.85 either
    // way; the text need not be valid TOML.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The "=" of a key line, when key lines are required.
    ClaimLiterals claim_literals() const override;
    // One Text token: "$TOML|\n" and the document as the writer writes it, unless that is
    // longer than the input; a text that is not TOML unchanged.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Takes every "$TOML|" line off; a text without one comes back unchanged.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    std::vector<std::string_view> chain_plugins() const override { return {"smart_path"}; }
    // The text parsed and written back, or unchanged when it is not TOML.
    std::string normalize(std::string_view text) const override;

    // The detection of can_handle, over the text's lines.
    bool looks_like_toml_or_ini(const LineRange& text_lines) const;
};

}  // namespace brevora
