#pragma once
// The "privacy" plugin: claims every text that holds a secret its redaction rules know, and
// replaces it by the redacted text, with a legend line once it holds three markers or more.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/redaction/redaction_rules.hpp"

namespace brevora {

inline constexpr std::string_view kPrivacyPluginName = "privacy";
inline constexpr std::uint8_t kPrivacyPluginPriority = 0;

// Immutable once built; any number of threads may use one object at once. Its output cannot
// be restored: decompress returns the redacted text as it stands.
class PrivacyPlugin final : public Plugin {
public:
    // The built-in rules with the custom rules and the allowlist that the two redaction
    // files of the current directory hold now; a missing or unreadable file adds nothing.
    PrivacyPlugin();
    // The built-in rules alone.
    static PrivacyPlugin with_builtin_rules();

    std::type_index type_id() const override;
    std::string_view name() const override { return kPrivacyPluginName; }
    std::uint8_t priority() const override { return kPrivacyPluginPriority; }
    // A match exactly when redaction changes the text; the confidence is always 1.0.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The fixed parts of its rules, or every slice when it has custom rules.
    ClaimLiterals claim_literals() const override { return rules_.literals(); }
    // One Text token: the redacted text, then "\n" and the legend when it holds three
    // markers or more. Metadata: "privacy.redacted", "privacy.mode", "privacy.user_rule_count".
    // A slice that had terminal escapes is redacted with what the rules find in the text as the
    // input held it as well (PluginCallContext::text_with_escapes).
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;

    // Its rules: the dispatcher gives it every slice they change before any other plugin.
    const RedactionRules* redaction_rules() const override { return &rules_; }
    // A repeated line that holds a secret stays in its slice, where this plugin redacts it.
    bool keeps_repeated_lines() const override { return true; }
    bool keeps_repeated_line(std::string_view block) const override { return holds_secret(&rules_, block); }

    const RedactionRules& rules() const noexcept { return rules_; }

private:
    explicit PrivacyPlugin(RedactionRules rules) : rules_(std::move(rules)) {}

    RedactionRules rules_;
};

// "[legend]", " {marker}={rule name}" for each marker kind present in `redacted`, and
// " (irreversible)"; empty when the markers in `redacted` number fewer than three.
std::string redaction_legend(std::string_view redacted);

}  // namespace brevora
