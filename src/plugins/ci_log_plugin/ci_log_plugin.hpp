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
    // A match when the text holds a runner's marker in its line form (holds_ci_marker:
    // "::group::", "section_start:1714557600:", "[Pipeline]", "##teamcity[" ... at the start of a
    // line); always 0.94.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // No match without a marker's literal, else can_handle.
    std::pair<bool, float> can_handle_scanned(const Slice& slice, bool case_blind_literal_found) const override;
    // Its markers' literals, in any ASCII case.
    ClaimLiterals claim_literals() const override;
    // compact_ci_log of the text without terminal escapes, followed by the text's first error
    // line when the compacted form mentions no error; the slice itself when that is longer. It
    // ends in a line feed where the slice does. The summary's status is that of the whole input
    // (ci_run_status of the context's whole input), when the context has one.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Dictionary references expanded.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    // unwrap_ci_envelope.
    std::optional<std::string> unwrap_envelope(std::string_view text) const override;
    // The "Z " that ends a time stamp.
    ClaimLiterals envelope_literals() const override;
    // The compacted outline (the first line, step headers, group ends and structure lines) and
    // the body (every other line, as it stands, joined by "\n", with a final "\n" where the
    // log has one), both read without the lines' CI time stamps; none when the body is empty, no
    // line after the first is an outline line, or the text has neither a line after the first
    // that closes a group nor a runner's line (holds_ci_marker). A GitLab section marker whose
    // header a reader put on a line of its own (is_parted_section_header) is read with it as one
    // outline line. The summary gives the status of the whole text (ci_run_status).
    std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const override;
};

}  // namespace brevora
