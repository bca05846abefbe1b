#pragma once
// The "xcode_log" plugin: xcodebuild logs with their build steps, tool invocations, "cd" and
// "Using response file: " lines written as "$XC|" records (xcode_records.hpp), paths and argument
// tails moved into the dictionary, and runs of compiler probe lines counted. decompress writes the
// records back as log lines; every other line keeps its bytes and line end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kXcodeLogPluginName = "xcode_log";
inline constexpr std::uint8_t kXcodeLogPluginPriority = 195;

class XcodeLogPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kXcodeLogPluginName; }
    std::uint8_t priority() const override { return kXcodeLogPluginPriority; }
    // The share of the first 20 lines that are build steps, tool invocations or name xcodebuild,
    // "CompileC " or "Linking "; a match from 0.2 on, the confidence being the share.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The words of its lines: build tool, steps, targets and tool paths.
    ClaimLiterals claim_literals() const override;
    // One Text token: a record or the line itself per line (a probe run as one record), each
    // ending in "\n", or the slice when that would be longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    std::vector<std::string_view> chain_plugins() const override;
    // The text with the hashed project folder of DerivedData paths written "[PROJECT]".
    std::string normalize(std::string_view text) const override;
};

}  // namespace brevora
