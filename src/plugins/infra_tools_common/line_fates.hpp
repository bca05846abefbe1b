#pragma once
// What a summarising compactor does with each line of its slice: its tool's lines are dropped or
// become records in their place, every other line stays as written, where it stood.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// The fate of one line: kept as written (a line that is not the tool's), or owned by the tool's
// summary, which drops it or writes a record in its place.
struct LineFate {
    bool owned = false;
    std::optional<std::string> record_text;

    static LineFate dropped() { return {true, std::nullopt}; }
    static LineFate record(std::string text) { return {true, std::move(text)}; }
};

// The text after line `i` of `lines`, the lines of `text` (empty after the last): what a line's
// tool writes after it.
inline std::string_view text_after_line(std::string_view text, const std::vector<std::string_view>& lines,
                                        std::size_t i) {
    if (i + 1 >= lines.size()) return {};
    return text.substr(static_cast<std::size_t>(lines[i + 1].data() - text.data()));
}

// The compacted text of `text`, whose lines (split as lines() does) are `lines` with their
// `fates`: the first line that is not blank (trimmed where it is the tool's), the `head` records, then each line in
// order (kept lines as written, records in their lines' places, blank lines dropped), then the
// `tail` records; lines joined by "\n". The first line is written once: a record in its place
// follows the head unless it equals the line. `text` itself when no line is owned and there is
// no record, or when fewer than two lines would be written.
std::string written_with_fates(std::string_view text, const std::vector<std::string_view>& lines,
                               std::vector<LineFate> fates, std::vector<std::string> head,
                               std::vector<std::string> tail);

}  // namespace brevora
