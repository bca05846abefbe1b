#pragma once
// The "dotnet" plugin: .NET stack frames lose their argument lists and C# compiler errors get one
// canonical spacing (dotnet_rewrites.hpp). Its output is not held to the input's length. Nothing
// it drops comes back: decompress is the default copy.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kDotnetPluginName = "dotnet";
inline constexpr std::uint8_t kDotnetPluginPriority = 120;

struct DotnetOptions {
    bool rewrite_frames = true;  // stack frames in their short form
    bool rewrite_errors = true;  // C# compiler errors in one spacing
    bool reserved = true;        // the registry's third switch; no operation reads it
};

class DotnetPlugin final : public Plugin {
public:
    explicit DotnetPlugin(DotnetOptions options = {}) noexcept : options_(options) {}

    std::type_index type_id() const override;
    std::string_view name() const override { return kDotnetPluginName; }
    std::uint8_t priority() const override { return kDotnetPluginPriority; }
    // 0.3 for "System." or "Microsoft.", plus 0.4 for a stack frame, plus 0.5 for a C# compiler
    // error; a match above 0.3, the confidence capped at 1.0.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The "(" of a stack frame and the "CS" of a compiler error code.
    ClaimLiterals claim_literals() const override;
    // One Text token: the slice with its frames and errors rewritten; a slice with frames comes
    // back with "\n" line ends, one without them as it was.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // The text with the user folder of Windows profile paths written "C:\Users\[USER]\".
    std::string normalize(std::string_view text) const override;

private:
    DotnetOptions options_;
};

}  // namespace brevora
