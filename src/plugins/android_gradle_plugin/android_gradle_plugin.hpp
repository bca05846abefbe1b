#pragma once
// The "android_gradle" plugin: Gradle and Android build output in three passes. Runs of Android
// "warn: removing resource" lines of one package fold into one line, Gradle's task lines fold into
// a digest of task counts and failures, and long environment dumps of CI jobs fold into one line.
// Nothing it drops comes back: decompress is the default copy.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kAndroidGradlePluginName = "android_gradle";
inline constexpr std::uint8_t kAndroidGradlePluginPriority = 80;

class AndroidGradlePlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kAndroidGradlePluginName; }
    std::uint8_t priority() const override { return kAndroidGradlePluginPriority; }
    // A match for a text holding "Task :", "android" or "gradle" (exact case); the confidence is
    // 0.8 whether it matches or not.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Its keywords.
    ClaimLiterals claim_literals() const override;
    // One Text token: the three passes in order, or the slice itself when their result would be
    // longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
};

}  // namespace brevora
