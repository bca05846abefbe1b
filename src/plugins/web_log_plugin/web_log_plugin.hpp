#pragma once
// The "web_log" plugin: an access log becomes its aggregated form (summary, top lists, token
// dictionaries, scans, bursts, errors) or its per-line form ("$W|A|" and "$W|E|" records),
// whichever is shorter; decompress expands the tokens and writes the records as lines again.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"
#include "plugins/web_log_plugin/access_line_patterns.hpp"

namespace brevora {

inline constexpr std::string_view kWebLogPluginName = "web_log";
inline constexpr std::uint8_t kWebLogPluginPriority = 170;

class WebLogPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kWebLogPluginName; }
    std::uint8_t priority() const override { return kWebLogPluginPriority; }
    // Of the first twelve lines, the share that are W3C or CSV header lines, access records
    // (under the headers seen so far) or nginx error lines ("#" lines count as examined only);
    // a match from 0.25 on, the confidence the share plus 0.2, at most 1.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: access records need no fixed word.
    ClaimLiterals claim_literals() const override;
    // Both forms are built: the aggregated form is taken when there is one and it is shorter
    // than the per-line form, or shorter than the slice with a record count of two or more;
    // else the per-line form. The slice itself when the choice would be longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // See restore_web_log: only the plugin's own lines change.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    // ["smart_path"]
    std::vector<std::string_view> chain_plugins() const override;
    // A repeated request stays in its slice, so that the summary counts every one
    // (is_access_record_line, of the line without its terminal escapes).
    bool keeps_repeated_lines() const override { return true; }
    bool keeps_repeated_line(std::string_view block) const override;
};

}  // namespace brevora
