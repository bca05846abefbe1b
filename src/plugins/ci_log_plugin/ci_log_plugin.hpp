#pragma once
// The "ci_log" plugin: console logs of CI runners become a summary, step and error records; before
// dispatch it takes CI time stamps and Jenkins prefixes off every line, and in the two-tier pass it
// splits a log into its outline (compacted) and its body.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kCiLogPluginName = "ci_log";
inline constexpr std::uint8_t kCiLogPluginPriority = 40;

// Whether the trimmed line is part of a CI log's outline: a line of two bytes or more that
// begins, ignoring ASCII case, with a runner's marker ("::", "##[", "section_start:",
// "[pipeline]", "finished:", "### step:", "circleci" and the like).
bool is_ci_structure_line(std::string_view line);

// No fields: its tables are built once per process.
class CiLogPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kCiLogPluginName; }
    std::uint8_t priority() const override { return kCiLogPluginPriority; }
    // A match when the text holds, in any ASCII case, one of 24 runner markers ("::group::",
    // "section_start:", "[pipeline]", "##teamcity[", "exited with code" ...); always 0.94.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Its markers, in any ASCII case.
    ClaimLiterals claim_literals() const override;
    // compact_ci_log of the text without terminal escapes, followed by the text's first error
    // line when the compacted form mentions no error; the slice itself when that is longer. It
    // ends in a line feed where the slice does.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Dictionary references expanded.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    // unwrap_ci_envelope.
    std::optional<std::string> unwrap_envelope(std::string_view text) const override;
    // The "Z " that ends a time stamp and the Jenkins step prefix.
    ClaimLiterals envelope_literals() const override;
    // The compacted outline (the first line, step headers, group ends and structure lines) and
    // the body (every other line, as it stands, joined by "\n", with a final "\n" where the
    // log has one), both read without the lines' CI time stamps (Jenkins prefixes kept); none
    // when the body is empty or no line after the first is an outline line.
    std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const override;
};

}  // namespace brevora
