#pragma once
// The "artifact_summary" plugin: JUnit XML test reports and SARIF logs become a few one-line
// records (counts first, then "!"-records for what needs attention, then samples).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kArtifactSummaryPluginName = "artifact_summary";
inline constexpr std::uint8_t kArtifactSummaryPluginPriority = 55;

class ArtifactSummaryPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kArtifactSummaryPluginName; }
    std::uint8_t priority() const override { return kArtifactSummaryPluginPriority; }
    // Whether the text looks like JUnit or else like SARIF; the confidence is 1.0 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The JUnit suite tag and the SARIF "runs" member, in any ASCII case.
    ClaimLiterals claim_literals() const override;
    // One Text token: the report's first line and its records, with a dropped error line added
    // back; the escape-stripped text when the report does not parse; the input when the result
    // would be longer. It ends in a line feed exactly when the input does.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Expands the dictionary references.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

// "<testsuite" and "<testcase" occur in the text, in any ASCII letter case.
bool looks_like_junit(std::string_view text);

// The quoted member names "runs", "tool" and "results" occur, and "sarif" or "ruleid" quoted,
// in any ASCII letter case.
bool looks_like_sarif(std::string_view text);

// The text's first non-empty line followed by the records of the JUnit or SARIF summary; the
// text itself when neither yields one. A text that looks like JUnit is never read as SARIF.
std::string compact_artifact_summary(std::string_view text);

}  // namespace brevora
