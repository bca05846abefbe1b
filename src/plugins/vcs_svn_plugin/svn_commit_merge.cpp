/*
 * Condenses the progress output of commits and merges line by line. The commit side rewrites lines
 * it recognises into short codes and falls back to the whole text when none is recognised. The
 * merge side keeps the first line, then gathers a range, an update count, conflict lines and
 * client messages in one pass, and builds the summary only after that pass. The gathered lines are
 * views into the input text, so it must outlive the call.
 */
#include "plugins/vcs_svn_plugin/svn_commit_merge.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

// The commit line of a trimmed line, or none.
std::optional<std::string> commit_line(std::string_view t) {
    constexpr std::string_view kCommitted = "Committed revision ";
    for (const auto& [prefix, code] : {std::pair<std::string_view, std::string_view>{"Sending ", "M "},
                                       {"Adding ", "A "},
                                       {"Deleting ", "D "}}) {
        // The cut leaves the padding blanks that svn prints after the verb, and trim removes them:
        // "Sending        src/a.c" gives "M src/a.c".
        if (t.starts_with(prefix)) return std::string(code) + std::string(trim(t.substr(prefix.size())));
    }
    // The size test keeps the length computed below from wrapping around. For "Committed revision
    // 42." the prefix takes 19 of 22 bytes, so 22 - 19 - 1 leaves the two bytes "42" without the
    // full stop.
    if (t.starts_with(kCommitted) && t.size() > kCommitted.size() && t.ends_with('.')) {
        const std::string_view revision = trim(t.substr(kCommitted.size(), t.size() - kCommitted.size() - 1));
        if (revision.empty()) return std::nullopt;
        return fmt::format("r{}", revision);
    }
    if (is_svn_client_message(t)) return std::string(t);
    return std::nullopt;
}

enum class MergePathKind { None, Updated, Conflict };

// A merge path line by its status columns: "U    a.c", "CU   a.c", " G   ." (trimmed).
MergePathKind merge_path_kind(std::string_view t) noexcept {
    // The count of leading status letters decides. "CU   a.c" gives 2 and is a conflict, while
    // "Updated" gives 1 but is refused below because "p" is not white space. An empty line, or one
    // of status letters only, gives npos and is no path line.
    const std::size_t columns = t.find_first_not_of("ACDEGRU");
    if (columns == 0 || columns > 3 || columns == std::string_view::npos) return MergePathKind::None;
    if (white_space_length_at(t, columns) == 0) return MergePathKind::None;
    return contains(t.substr(0, columns), 'C') ? MergePathKind::Conflict : MergePathKind::Updated;
}

// The range "r{start}-r{end}" of "--- Merging r10 through r15 into '.':", or none.
std::optional<std::string> merge_range(std::string_view t) {
    constexpr std::string_view kThrough = " through r";
    // The caller must have checked the "--- Merging r" prefix, since substr throws on a line
    // shorter than it. For r10 through r15 the rest is "10 through r15 into '.':", which yields
    // "10" and then "15" up to the next blank.
    const std::string_view rest = t.substr(std::string_view("--- Merging r").size());
    const std::size_t through = rest.find(kThrough);
    if (through == std::string_view::npos) return std::nullopt;
    const std::string_view after = rest.substr(through + kThrough.size());
    const std::size_t blank = after.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    return fmt::format("r{}-r{}", rest.substr(0, through), after.substr(0, blank));
}

}  // namespace

std::string compact_svn_commit_lines(std::string_view text) {
    std::string out;
    for (const std::string_view line : lines(text)) {
        std::optional<std::string> kept = commit_line(trim(line));
        if (!kept) continue;
        if (!out.empty()) out += '\n';
        out += *kept;
    }
    if (out.empty()) return std::string(text);
    return out;
}

std::string compress_merge(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compress_merge", DiagLevel::Trace};
    std::string_view first;
    std::string range;
    std::size_t updated = 0;
    std::vector<std::string_view> conflicts;
    std::vector<std::string_view> messages;
    bool first_seen = false;
    for (const std::string_view line : lines(text)) {
        // The first line is kept unread, as it is normally the echoed command line, so it is never
        // counted as a path.
        if (!first_seen) {
            first = line;
            first_seen = true;
            continue;
        }
        const std::string_view t = trim(line);
        if (t.starts_with("--- Merging r") && contains(t, " through r")) {
            // With several range headings the last readable one wins; an unreadable one leaves the
            // earlier range in place.
            if (std::optional<std::string> found = merge_range(t)) range = std::move(*found);
            continue;
        }
        switch (merge_path_kind(t)) {
            case MergePathKind::Updated: ++updated; break;
            // The untrimmed line is stored, so the status columns keep their position in the
            // summary.
            case MergePathKind::Conflict: conflicts.push_back(line); break;
            case MergePathKind::None:
                if (is_svn_client_message(t)) messages.push_back(t);
                break;
        }
    }
    std::string out(first);
    out += '\n';
    // Without a range, update or conflict the "[MERGE]" line is left out, so a merge that only
    // printed errors shows its first line and those messages.
    if (!range.empty() || updated > 0 || !conflicts.empty()) {
        out += fmt::format("[MERGE] {}: {} updated, {} conflicts\n", range.empty() ? "merge" : range, updated,
                           conflicts.size());
        for (const std::string_view conflict : conflicts) {
            out += conflict;
            out += '\n';
        }
    }
    for (const std::string_view message : messages) {
        out += message;
        out += '\n';
    }
    return std::string(trim(out));
}

std::string compact_svn_merge_enhanced(std::string_view text) {
    const DiagSpan span{kSvnMethodsTarget, "compact_svn_merge_enhanced", DiagLevel::Trace};
    return guard_no_inflation(text, compress_merge(text));
}

}  // namespace brevora
