/*
 * Shortens a text's Python tracebacks with one of three passes, picked by fold_tracebacks: folding
 * repeated exceptions, cutting a deep stack or thinning a chain of exceptions. Each pass walks the
 * text line by line, uses the tests of python_traceback_lines.hpp to recognise headers, frames and
 * chain markers, and builds a new string through append_line. The passes share no state, and one
 * never runs on another's output. Repeats are recognised by the type before a line's first colon,
 * not by comparing frames or messages.
 */
#include "plugins/python_traceback_plugin/python_traceback_folding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/exception_summary.hpp"
#include "plugins/python_traceback_plugin/python_exception_names.hpp"
#include "plugins/python_traceback_plugin/python_traceback_lines.hpp"

namespace brevora::python_traceback {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::python_traceback_plugin::methods";

// Serves both as the threshold in fold_tracebacks and as the limit in truncate_deep_stack, so the
// pass is chosen at the same count at which it starts to drop frames.
constexpr std::uint64_t kShownFrames = 15;

void append_line(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

// Non-overlapping occurrences of `part` in `text`.
std::uint64_t occurrences(std::string_view text, std::string_view part) {
    // `part` must not be empty: the search would then match at the same position forever.
    std::uint64_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

template <class IsMarked>
std::uint64_t count_lines(std::string_view text, IsMarked is_marked) {
    std::uint64_t count = 0;
    for (const std::string_view line : lines(text)) count += is_marked(line) ? 1 : 0;
    return count;
}

// A line between a traceback's header and its exception line: behind the header's prefix, blank or
// indented (a frame, its source line and carets, "[Previous line repeated N more times]").
bool is_traceback_body_line(std::string_view line, std::string_view prefix) {
    // With the header's prefix "app | ", the line "app |   File ..." belongs to the body, while a
    // bare "  File ..." does not.
    if (!line.starts_with(prefix)) return false;
    const std::string_view rest = line.substr(prefix.size());
    return is_blank(rest) || rest.starts_with(' ') || rest.starts_with('\t');
}

}  // namespace

bool is_well_known_exception_type(std::string_view name) noexcept {
    // The list needs an exact match, whereas the endings also admit dotted names such as
    // "sqlite3.OperationalError". Letter case counts in both.
    return std::find(kPythonExceptionNames.begin(), kPythonExceptionNames.end(), name) != kPythonExceptionNames.end() ||
           name.ends_with("Error") || name.ends_with("Exception") || name.ends_with("Warning");
}

std::optional<std::string_view> extract_exception_type(std::string_view line) {
    const DiagSpan span{kTarget, "extract_exception_type", DiagLevel::Trace};
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view candidate = trim(line.substr(0, colon));
    if (!is_well_known_exception_type(candidate)) return std::nullopt;
    return candidate;
}

std::string dedupe_similar_exceptions(std::string_view text) {
    const DiagSpan span{kTarget, "dedupe_similar_exceptions", DiagLevel::Trace};
    // Both maps are keyed by views, not copies, so the characters of `text` must stay valid until
    // the summary is written.
    std::map<std::string_view, std::uint64_t> census;
    // Counts each line that names a type, inside a traceback or not, so the summary's numbers can
    // be higher than those in `seen`.
    for (const std::string_view line : lines(text)) {
        if (const std::optional<std::string_view> type = extract_exception_type(line)) ++census[*type];
    }

    std::string out;
    out.reserve(text.size() + 64);
    std::unordered_map<std::string_view, std::uint64_t> seen;  // blocks met per type
    std::vector<std::string_view> block;                       // the open block's lines
    std::string_view prefix;  // what stands before the open block's header on its line
    bool traceback_only = true;  // every line of the open block so far is the traceback's own
    // Clearing matters as much as writing: an empty `block` is what tells the loop that no
    // traceback is open.
    const auto write_block = [&] {
        for (const std::string_view line : block) append_line(out, line);
        block.clear();
    };
    for (const std::string_view line : lines(text)) {
        if (is_header_line(line)) {
            write_block();  // a block that never named its type stays as it was
            block.push_back(line);
            prefix = line.substr(0, line.find(kHeader));
            traceback_only = true;
            continue;
        }
        if (block.empty()) {
            append_line(out, line);
            continue;
        }
        block.push_back(line);
        const std::optional<std::string_view> type = extract_exception_type(line);
        if (!type) {
            // Once false, this stays false until the next header, so a single foreign line keeps
            // the whole block from being folded.
            traceback_only = traceback_only && is_traceback_body_line(line, prefix);
            continue;
        }
        // A block with lines of other output among its frames (a header pasted into a log) is
        // no traceback to fold: it stays as written.
        if (!traceback_only) {
            write_block();
            continue;
        }
        // Blocks mixed with other output have left the loop above, uncounted, so the first unmixed
        // one of a type is still written whole.
        const std::uint64_t n = ++seen[*type];
        if (n == 1) {
            write_block();
        } else {
            // A second block ending in "ValueError: bad" shrinks to "[DUPLICATE] Similar
            // ValueError #2: ValueError: bad".
            fmt::format_to(std::back_inserter(out), "[DUPLICATE] Similar {} #{}: {}\n", *type, n, line);
            block.clear();
        }
    }
    // Writes a block still open at the end of the text, such as a traceback cut off before its
    // exception line; without this its lines would be lost.
    write_block();
    if (!census.empty()) append_exception_summary(census, out);
    return out;
}

std::string truncate_deep_stack(std::string_view text) {
    const DiagSpan span{kTarget, "truncate_deep_stack", DiagLevel::Trace};
    std::string out;
    out.reserve(text.size() + 64);
    bool in_traceback = false;
    std::uint64_t frames = 0;
    for (const std::string_view line : lines(text)) {
        if (is_header_line(line)) {
            in_traceback = true;
            frames = 0;
        } else if (in_traceback && is_frame_line(line)) {
            // Reached once per traceback, at its 16th frame. That frame is itself in `total`, so
            // the subtraction cannot wrap: 20 frames give "first 15 shown, 5 omitted".
            if (++frames == kShownFrames + 1) {
                const std::uint64_t total = count_lines(text, is_frame_line);
                fmt::format_to(std::back_inserter(out), "[STACK] {} frames (first {} shown, {} omitted)\n", total,
                               kShownFrames, total - kShownFrames);
            }
            if (frames > kShownFrames) continue;
        } else if (in_traceback && contains(line, ':') && !line.starts_with("  ")) {
            in_traceback = false;  // the exception line
        }
        append_line(out, line);
    }
    return out;
}

std::string compress_chained_exceptions(std::string_view text) {
    const DiagSpan span{kTarget, "compress_chained_exceptions", DiagLevel::Trace};
    // Counted ahead because the notice replacing the second marker already states the number: of
    // three markers, the first stays, the second becomes "[CHAINED] 3 exceptions" and the third
    // goes.
    const std::uint64_t total = count_lines(text, is_chain_line);
    std::string out;
    out.reserve(text.size() + 64);
    std::uint64_t seen = 0;
    for (const std::string_view line : lines(text)) {
        if (!is_chain_line(line)) {
            append_line(out, line);
        } else if (++seen == 1) {
            append_line(out, line);
        } else if (seen == 2) {
            fmt::format_to(std::back_inserter(out), "[CHAINED] {} exceptions (see details below)\n", total);
        }
    }
    return out;
}

std::optional<std::string> fold_tracebacks(std::string_view text) {
    // The order decides: a chain showing two headers is deduplicated and never reaches the chain
    // pass. These counts search the raw text, while the passes skip markers inside quoted strings,
    // so a pass may find fewer than were counted here.
    if (occurrences(text, kHeader) >= 2) return dedupe_similar_exceptions(text);
    if (occurrences(text, kFrameMarker) > kShownFrames) return truncate_deep_stack(text);
    if (contains(text, kChainMarker)) return compress_chained_exceptions(text);
    return std::nullopt;
}

}  // namespace brevora::python_traceback
