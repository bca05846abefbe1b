#pragma once
// The "syslog" plugin: BSD syslog lines become "$SYS|time|host|proc|pid|msg" records with long
// host and process names in the dictionary; decompress turns the records back into lines.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kSyslogPluginName = "syslog";
inline constexpr std::uint8_t kSyslogPluginPriority = 160;

// No fields: its line pattern is compiled once per process.
class SyslogPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kSyslogPluginName; }
    std::uint8_t priority() const override { return kSyslogPluginPriority; }
    // The share of the first five lines that are syslog lines; a match from 0.5 on.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The ":" after the time of every syslog line.
    ClaimLiterals claim_literals() const override;
    // Every syslog line becomes its record, host and process name as "$M" references when
    // longer than nine bytes and a dictionary is at hand; every line ends with "\n". The
    // slice itself when that would be longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Each complete record (six fields) becomes "time host proc[pid]: msg" with host and
    // process name expanded; every other line, and every line end, stays as it is.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    // ["smart_path"]
    std::vector<std::string_view> chain_plugins() const override;
    // The envelope (the first line, then the records of the syslog lines right after it) and
    // the inner document (every later line, joined by "\n", with a final "\n" where the text
    // has one), so that the lines keep their order; none when every line after the first is
    // a syslog line.
    std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const override;
};

}  // namespace brevora
