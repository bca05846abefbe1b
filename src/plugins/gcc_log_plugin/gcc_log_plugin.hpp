#pragma once
// The "gcc_log" plugin: C and C++ build logs (gcc and clang diagnostics, make, CMake, CTest, Ninja,
// the linker) with repeated warnings folded, source excerpts counted, tool lines as "$" records,
// a "[SUMMARY]" line and a legend of the paths (dropped on restore); binutils output as records.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/cow_text.hpp"

namespace brevora {

inline constexpr std::string_view kGccLogPluginName = "gcc_log";
inline constexpr std::uint8_t kGccLogPluginPriority = 150;

// No fields: its patterns are process-wide, so one value serves every worker thread.
class GccLogPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kGccLogPluginName; }
    std::uint8_t priority() const override { return kGccLogPluginPriority; }
    // A weighted sum of build-log signs: a match above 0.3, the confidence capped at 1.0.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: tables of binutils need no fixed word.
    ClaimLiterals claim_literals() const override;
    // One Text token, never longer than the slice: the compacted log with "\n" line ends, or the
    // slice itself when that is not longer. compress_in_arena also rewrites leading time stamps
    // with the context's converter; compress leaves them.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // The text without the legend lines of compacted logs (remove_path_legend_lines).
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

// The text with "\r\n" made "\n" and every line that a "\r" rewrites in its last state
// (with_overwrites_resolved); borrowed when it has no "\r".
CowText normalize_line_endings(std::string_view text);

// The compacted text of a build log (line ends already "\n"), guarded against growth.
std::string compress_gcc_log_text(std::string_view text, DictionaryManager* manager, Arena& arena,
                                  TimestampConverter* converter);

}  // namespace brevora
