#pragma once
// The "ci_log" plugin: console logs of CI runners become a summary, step and error records above
// the lines that are not the runner's; before dispatch it takes the runner's time stamps off the
// lines of a CI run, and in the two-tier pass it splits a log into its outline (compacted) and its
// body.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kCiLogPluginName = "ci_log";
inline constexpr std::uint8_t kCiLogPluginPriority = 40;

// No fields: its tables are built once per process.
class CiLogPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kCiLogPluginName; }
    std::uint8_t priority() const override { return kCiLogPluginPriority; }
    // A match when the text is a CI run (holds_ci_run: several runner lines of different kinds, or
    // making a share of its lines); always 0.94.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The runner lines' literals, exact case.
    ClaimLiterals claim_literals() const override;
    // compact_ci_log of the text without terminal escapes, followed by the lines that are not the
    // runner's, as written, in their order (settle_ci_line_fates): the runner lines are folded into
    // the records, and the steps that closed and passed collapse, unless the whole input is below
    // 2048 bytes; a step that never closes and the output outside any step stay. Then the text's
    // first error line when the compacted form mentions no error; the slice itself when that is
    // longer. It ends in a line feed where the slice does. The summary's status is that of the
    // whole input (ci_run_status of the context's whole input), when the context has one.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Dictionary references expanded.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    // unwrap_ci_envelope.
    std::optional<std::string> unwrap_envelope(std::string_view text) const override;
    // The "Z " that ends a time stamp.
    ClaimLiterals envelope_literals() const override;
    // The compacted outline (the first line and the runner lines, with the step headers that stay)
    // and the body (every line that stays as written: no runner line, or an opening line that
    // nothing closes; joined by "\n", with a final "\n" where the log has one), both read without
    // the lines' CI time stamps; none when the text is no CI run (holds_ci_run) or the body is
    // empty. A GitLab section marker whose header a reader put on a line of its own
    // (is_parted_section_header) is read with it as one line. The summary gives the status of the
    // whole text (ci_run_status).
    std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const override;
    // A runner's line that recurs ("::endgroup::", "[Pipeline] }", "[Pipeline] sh") stays in its
    // slice, where it frames its step: a block reference in its place would cut the slice there.
    bool keeps_repeated_lines() const override { return true; }
    bool keeps_repeated_line(std::string_view block) const override;
};

}  // namespace brevora
