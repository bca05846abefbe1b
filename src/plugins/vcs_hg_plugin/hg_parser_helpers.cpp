/*
 * Small text readers used by the hg parsers: each takes one line or value, keeps no state, and
 * answers with none, false or the trimmed input when its form does not fit. That lets a caller try
 * a reader and go on to its next rule on a miss.
 */
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"

#include <array>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

namespace {

std::string at_handle(std::string_view name) {
    std::string out(1, '@');
    out += name;
    return out;
}

}  // namespace

std::optional<std::string_view> strip_hg_field_prefix(std::string_view line, std::string_view prefix) {
    const DiagSpan span{kHgParserTarget, "strip_hg_field_prefix", DiagLevel::Trace};
    if (!line.starts_with(prefix)) return std::nullopt;
    return trim_start(line.substr(prefix.size()));
}

std::string extract_hg_author(std::string_view value) {
    const DiagSpan span{kHgParserTarget, "extract_hg_author", DiagLevel::Trace};
    const std::size_t open = value.find('<');
    const std::size_t close = value.find('>');
    // The npos tests come first because open + 2 would wrap round for npos. The last test asks for
    // at least one byte between the brackets and also turns down a ">" that stands before the "<".
    if (open != std::string_view::npos && close != std::string_view::npos && close >= open + 2) {
        const std::string_view address = value.substr(open + 1, close - open - 1);
        // Without "@" the npos length keeps the whole text between the brackets, so "<ann>" gives
        // "@ann".
        const std::string_view handle = address.substr(0, address.find('@'));
        if (!handle.empty()) return at_handle(handle);
    }
    if (const std::size_t at = value.find('@'); at != std::string_view::npos) {
        const std::string_view handle = trim(value.substr(0, at));
        if (!handle.empty()) return at_handle(handle);
    }
    return std::string(trim(value));
}

std::optional<std::string> compact_hg_update_summary_line(std::string_view line) {
    const DiagSpan span{kHgParserTarget, "compact_hg_update_summary_line", DiagLevel::Trace};
    static constexpr std::array<std::string_view, 4> kVerbs = {"updated", "merged", "removed", "unresolved"};
    std::string out;
    std::size_t start = 0;
    // The last piece ends at line.size(), which moves start one past it and ends the loop. A line
    // ending in "," leaves start equal to the size, which yields one more empty piece and is still
    // a valid substr position.
    while (start <= line.size()) {
        const std::size_t comma = std::min(line.find(',', start), line.size());
        const std::string_view piece = trim_end_repeats(trim(line.substr(start, comma - start)), ".");
        start = comma + 1;
        if (piece.empty()) continue;
        std::array<std::string_view, 3> words;
        std::size_t count = 0;
        for (const std::string_view word : whitespace_words(piece)) {
            // A fourth word must be refused before the write below, which would run past the
            // array: "0 files left unresolved" gives none.
            if (count == words.size()) return std::nullopt;
            words[count++] = word;
        }
        const std::optional<std::uint64_t> files = parse_u64(words[0]);
        // Fewer than three words are refused here, the unused slots being empty views. Neither the
        // order nor the number of pieces is checked, so "1 files updated" alone gives "1 updated".
        if (count != words.size() || !files || (words[1] != "file" && words[1] != "files") ||
            std::find(kVerbs.begin(), kVerbs.end(), words[2]) == kVerbs.end()) {
            return std::nullopt;
        }
        if (!out.empty()) out += ", ";
        out += std::to_string(*files);
        out += ' ';
        out += words[2];
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool is_hg_failure_line(std::string_view line) noexcept {
    static constexpr std::array<std::string_view, 6> kWords = {"abort", "error", "fatal", "failed", "conflict",
                                                                "rejected"};
    // A plain substring test, so "conflicts" and "0 failed" count as well.
    return std::any_of(kWords.begin(), kWords.end(),
                       [line](std::string_view word) { return contains_ignore_ascii_case(line, word); });
}

}  // namespace brevora
