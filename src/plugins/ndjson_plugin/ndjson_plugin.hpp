#pragma once
// The "ndjson" plugin: newline-delimited JSON. A "go test -json" stream becomes a per-package
// test summary; any other stream of more than ten lines keeps its first and last five and the
// records between that mention an error.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kNdjsonPluginName = "ndjson";
inline constexpr std::uint8_t kNdjsonPluginPriority = 145;

class NdjsonPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kNdjsonPluginName; }
    std::uint8_t priority() const override { return kNdjsonPluginPriority; }
    // is_ndjson: at least two non-blank lines, of which at least 80% (trimmed) begin with "{"
    // and end with "}"; 0.95 for a go test stream, 0.85 for any other.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The "{" that opens an object line.
    ClaimLiterals claim_literals() const override;
    // One Text token: the go test summary when a line holds a go test action, else the generic
    // cut; an error line the result no longer mentions is added back (keep_error_signal), and
    // a result longer than the input gives the input.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Expands the "$M" and "$P" references.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;

    // Whether some line holds "Action":"run|pass|fail|skip|output", written without blanks.
    bool is_go_test_json(std::string_view text) const;
};

// For a text of more than ten lines (blank ones included): lines 1 to 5, the last five lines and,
// in their places, the lines between that mention an error (record_mentions_error), joined by
// "\n"; each run of lines left out becomes one line "... N lines truncated ...". The text itself
// otherwise.
std::string compress_generic_ndjson(std::string_view text);

}  // namespace brevora
