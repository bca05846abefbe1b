#pragma once
// The "protobuf" plugin: protoc output becomes its command line, one count line and the errors
// and first warnings as "error file:line: message"; runs without diagnostics become a count of
// generated files, a descriptor-set note or the version line.

#include <cstdint>
#include <span>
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
    // A match when the text shows a compiler run: lines of two different forms of the compiler's,
    // as it writes them (exact case): its command line ("protoc ..." at a line's very start,
    // behind a shell prompt or none), its errors and warnings ("api/x.proto:12:5: ..."), a
    // missing file, its version line, a code generator that failed. One line never matches. The
    // confidence is 0.9 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // "protoc" and ".proto:", exact case.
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

// The compiler's first line (its command line, as a rule), "PROTOC: {} errors, {} warnings" when
// there are diagnostics, then in input order every error, every other line with an error word
// and the warnings while fewer than six such lines stand before them. Every line the compiler
// did not write stays as written, in its place; a command line is the compiler's only when it
// opens the text or is typed at a prompt (make's echo of it stays). A diagnostic is a trimmed
// line "file.proto:line:[column:] [kind: ]message" (parse_protoc_diagnostic); one without a kind
// word (as protoc 3.21 prints its errors) is an error. Without diagnostics and error lines a
// fallback record stands for the compiler's lines: the count of the "Generated ..." lines or the
// descriptor-set note of the lines right under its command line (another generator's lines
// elsewhere stay), else its version line; when nothing at all is found, the text comes back
// unchanged. File paths become references with
// a manager. `feeds`: the offsets of the text's line feeds where a slice's line table holds them,
// else empty.
std::string compact_protobuf(std::string_view text, DictionaryManager* manager,
                             std::span<const std::uint32_t> feeds = {});

}  // namespace brevora
