#pragma once
// The "cloud_log" plugin: the output of cloud log tools and log exports (JSON lines, CSV, pipe
// tables, plain function logs) becomes "$CL|META|" and "$CL|REC|" lines, or one summary line
// per kind of request when every record is an HTTP access line. Before dispatch it replaces a
// cloud envelope by the messages inside; in the two-tier pass it peels them out as the document.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/lines.hpp"

namespace brevora {

inline constexpr std::string_view kCloudLogPluginName = "cloud_log";
inline constexpr std::uint8_t kCloudLogPluginPriority = 41;

// No fields: its patterns and tables are built once per process.
class CloudLogPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kCloudLogPluginName; }
    std::uint8_t priority() const override { return kCloudLogPluginPriority; }
    // With a cloud signal, the sum of the four hint scores when it is at least 0.35 (at most
    // 1.0); no match (0.0) otherwise.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The same answer; a slice without one of the signal's words in any ASCII case (the scan's
    // case-blind literals) holds no word of the gate that weighs alone, so they are not searched.
    std::pair<bool, float> can_handle_scanned(const Slice& slice, bool case_blind_literal_found) const override;
    // The "{" of a JSON line and the words of a cloud log signal in any ASCII case.
    ClaimLiterals claim_literals() const override;
    // Its claim literals: an envelope needs the signal that a claim needs.
    ClaimLiterals envelope_literals() const override;
    // compress_cloud_records.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // With a cloud signal and at least one record: the text with every record line replaced by
    // its message and the header and noise lines of its tables left out (blank lines stay), each
    // line ending in "\n". A record
    // line that names an error its message does not (message_drops_error) stays whole. None when
    // that leaves the text as it was. Asked about every text: the signal it looks for first is
    // itself one search for the words of its claim literals, narrower than theirs.
    std::optional<std::string> unwrap_envelope(std::string_view text) const override;
    // Under the same conditions: the envelope (the command lines that lead the text and the
    // "$CL|META|" line) and the document (messages, or record lines kept whole as above, and
    // other lines in input order, later command lines included, joined by "\n", with a final
    // "\n" where the text has one); none when the envelope would be empty (a single record and
    // no leading command).
    std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const override;
};

// The plugin's text for a slice: a multi-line CSV export rendered whole; else the command lines,
// then either the other lines and one summary line per kind of request (every record an access
// line, at least two) or the "$CL|META|" line and the "$CL|REC|" lines among the other lines, in
// input order; a record whose line names an error its message does not keeps that line instead
// of a "$CL|REC|" line. The text itself when it has no record or the result would be longer.
std::string compress_cloud_records(std::string_view text);
// The same, with the text's lines as given (read from a slice's line table).
std::string compress_cloud_records(std::string_view text, const LineRange& text_lines);

}  // namespace brevora
