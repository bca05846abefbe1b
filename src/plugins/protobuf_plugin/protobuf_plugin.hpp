#pragma once
// The "protobuf" plugin: protoc output becomes its command line, one count line and the errors
// and first warnings as "error file:line: message"; runs without diagnostics become a count of
// generated files, a descriptor-set note or the version line.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kProtobufPluginName = "protobuf";
inline constexpr std::uint8_t kProtobufPluginPriority = 96;

class ProtobufPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kProtobufPluginName; }
    std::uint8_t priority() const override { return kProtobufPluginPriority; }
    // A match when a line of the text (behind white space) is one of the compiler's, in any ASCII
    // case: one that begins with a .proto file's path and a colon (its diagnostics), a command
    // line whose word is "protoc" (behind a shell prompt too; not "protocol"), or the version
    // line "libprotoc ..." as the text's only line; the confidence is 0.9 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Its markers, in any ASCII case.
    ClaimLiterals claim_literals() const override;
    // One Text token: compact_protobuf of the text without escape sequences, with its first
    // error-signal line kept; the input itself when that is longer. It ends in a line feed
    // exactly when the input does.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Expands the path references of the compacted text.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

// The command line (the first non-blank line), "PROTOC: {} errors, {} warnings" when there are
// diagnostics, then in input order every error, every other line with an error word and the
// warnings while fewer than six such lines stand before them. A diagnostic is a trimmed line
// "file.proto:line:[column:] kind: message"; one without a kind word (as protoc 3.21 prints its
// errors) is an error. Without diagnostics the fallbacks follow the command line; when nothing
// at all is found, the text comes back unchanged. File paths become references with a manager.
std::string compact_protobuf(std::string_view text, DictionaryManager* manager);

}  // namespace brevora
