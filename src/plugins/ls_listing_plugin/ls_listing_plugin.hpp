#pragma once
// The "ls_listing" plugin: listings of stored files, one "date time size path" entry per line,
// become a header line, "[LS] N entries" and the entries with their alignment squeezed out.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kLsListingPluginName = "ls_listing";
inline constexpr std::uint8_t kLsListingPluginPriority = 165;

// A folded listing keeps its entries but not its layout; nothing is restored beyond the
// dictionary references of the shared decompress body.
class LsListingPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kLsListingPluginName; }
    std::uint8_t priority() const override { return kLsListingPluginPriority; }
    // Of the lines that are not blank once their leading white space is gone, at least five and
    // at least half begin with an entry ('2024-05-01 12:30:00  1048576 p'); the confidence is 0.9.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The ":" of the time that every entry line holds.
    ClaimLiterals claim_literals() const override;
    // One Text token: with five or more entries after the first non-blank line (the header),
    // the header, "[LS] N entries", each entry as "date time size path" and then the lines that
    // are no entries, all without leading white space and joined by "\n"; otherwise the text
    // without escape sequences. The input itself when that is longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

}  // namespace brevora
