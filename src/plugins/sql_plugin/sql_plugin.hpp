#pragma once
// The "sql" plugin: SQL statements, recognised by the density of SQL keywords, lose long INSERT
// value lists to a size note and, in texts of 51 bytes or more, their literals and numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kSqlPluginName = "sql";
inline constexpr std::uint8_t kSqlPluginPriority = 110;

// Nothing it writes is restored: decompress keeps the default copy.
class SqlPlugin final : public Plugin {
public:
    // An INSERT value list longer than this many bytes becomes a size note.
    std::size_t max_values_len = 200;
    // A text shorter than this many bytes is never SQL.
    std::size_t min_length = 20;
    // Whether compress replaces string literals by "'?'" and numbers by "?".
    bool replace_literals = true;

    std::type_index type_id() const override;
    std::string_view name() const override { return kSqlPluginName; }
    std::uint8_t priority() const override { return kSqlPluginPriority; }
    // A statement word must occur; with k keywords the density is 15k / length (at most 0.95).
    // One keyword matches when the density exceeds 0.25, two or more always; the confidence is
    // the density, at least 0.4.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The claim literals are the statement words, so the scan's answer spares their search.
    std::pair<bool, float> can_handle_scanned(const Slice& slice, bool case_blind_literal_found) const override;
    // The statement words, in any ASCII case.
    ClaimLiterals claim_literals() const override;
    // One Text token: each "VALUES (...)" list over max_values_len bytes becomes
    // "VALUES (... N bytes truncated ...)" (the word and its blanks as written); then, from 51
    // bytes on, every string literal becomes "'?'" and every number "?", except the number of
    // such a size note. Not guarded: empty literals can make the text longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Digit runs become "?", then quoted spans within a line "'?'".
    std::string normalize(std::string_view text) const override;

private:
    // The claim of a slice of which it is known whether a statement word occurs in it.
    std::pair<bool, float> claim(const Slice& slice, bool holds_statement_word) const;
};

}  // namespace brevora
