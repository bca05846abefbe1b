#pragma once
// The "db_log" plugin: PostgreSQL, MySQL, MongoDB and Redis log lines become one-line records
// without time stamps; decompress turns the PostgreSQL and MySQL records into readable lines.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kDbLogPluginName = "db_log";
inline constexpr std::uint8_t kDbLogPluginPriority = 165;

// No fields: its line patterns are compiled once per process.
class DbLogPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kDbLogPluginName; }
    std::uint8_t priority() const override { return kDbLogPluginPriority; }
    // The share of the first ten lines that give a record; a match from 0.3 on.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: database lines need no single word.
    ClaimLiterals claim_literals() const override;
    // Every line replaced by its record (see compact_db_line) and ended with "\n"; the slice
    // itself when that would be longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // "PG|pid=42|ERROR|msg" becomes "[PG] pid=42 ERROR: msg" (likewise "!PG", "MY", "!MY");
    // every other line, and every line end, stays as it is.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    // ["smart_path"]
    std::vector<std::string_view> chain_plugins() const override;
};

}  // namespace brevora
