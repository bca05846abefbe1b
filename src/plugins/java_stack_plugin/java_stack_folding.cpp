/*
 * Shortens JVM stack traces by walking a text line by line and copying what is kept into a new
 * string. The markers that stand for omitted lines carry totals, which are not known when the
 * first marker is due. The passes therefore count ahead: deduplication collects pieces before it
 * writes, while the deep-stack and suppressed passes walk the text twice. State such as an open
 * trace, section or block lives in local variables, so the passes share nothing but the text
 * handed from one to the next.
 */
#include "plugins/java_stack_plugin/java_stack_folding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/sharded_map.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/java_stack_plugin/java_trace_lines.hpp"
#include "plugins/plugin_common/exception_summary.hpp"

namespace brevora::java_stack {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::java_stack_plugin::methods";

constexpr std::uint64_t kShownFrames = 20;

void append_line(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

// How often a trace occurs and how often it has been met so far.
struct TraceCount {
    std::uint64_t total = 0;
    std::uint64_t met = 0;
};
using TraceCounts = std::unordered_map<std::string, TraceCount, TransparentStringHash, std::equal_to<>>;

// A line outside traces, or one occurrence of a trace (its text is the key of `trace`).
struct TracePiece {
    std::string_view line;
    // Null for a line outside traces. Elements of an unordered_map keep their address through a
    // rehash, so pieces can hold these pointers while the map still grows.
    TraceCounts::value_type* trace = nullptr;
};

// Whether a line opens a section whose frames the deep-stack pass counts.
bool starts_section(std::string_view line) {
    return is_thread_header_line(line) || is_cause_line(line) || is_exception_line(line);
}

// The frames of each section of the text, in order.
std::vector<std::uint64_t> section_frame_counts(std::string_view text) {
    std::vector<std::uint64_t> counts;
    bool in_section = false;
    for (const std::string_view line : lines(text)) {
        if (starts_section(line)) {
            // A section gets its entry even when no frame follows, so that entry n - 1 belongs to
            // the nth section truncate_deep_stack opens.
            counts.push_back(0);
            in_section = true;
        } else if (in_section && is_frame_line(line)) {
            ++counts.back();
        } else if (in_section && is_blank_line(line)) {
            in_section = false;
        }
    }
    return counts;
}

}  // namespace

std::string dedupe_same_stack(std::string_view text) { return dedupe_same_stack(text, lines(text)); }

std::string dedupe_same_stack(std::string_view text, const LineRange& text_lines) {
    const DiagSpan span{kTarget, "dedupe_same_stack", DiagLevel::Trace};
    TraceCounts counts;
    std::vector<TracePiece> pieces;
    std::string block;
    bool in_trace = false;
    // Closes the pending trace. The key is its whole text, header included, so traces that differ
    // in thread name or message stay apart. With nothing pending it does nothing, which lets it
    // run before the first header and at the end of the text.
    const auto flush = [&] {
        if (block.empty()) return;
        auto& entry = *counts.try_emplace(block).first;
        ++entry.second.total;
        pieces.push_back({{}, &entry});
        block.clear();
    };
    for (const std::string_view line : text_lines) {
        if (is_thread_header_line(line)) {
            // A header also ends the trace before it, so traces need no blank line between them.
            flush();
            append_line(block, line);
            in_trace = true;
        } else if (in_trace) {
            if (is_blank_line(line)) {
                flush();
                in_trace = false;
            } else {
                append_line(block, line);
            }
        } else {
            pieces.push_back({line, nullptr});
        }
    }
    // The last trace may run to the end of the text without a blank line.
    flush();

    std::string out;
    out.reserve(text.size() + 1);
    for (const TracePiece& piece : pieces) {
        if (piece.trace == nullptr) {
            append_line(out, piece.line);
            continue;
        }
        TraceCount& count = piece.trace->second;
        // All totals are final by now. A trace that occurs three times gives its text, then the
        // marker with "3 times", then nothing.
        if (++count.met == 1) {
            out += piece.trace->first;
        } else if (count.met == 2) {
            fmt::format_to(std::back_inserter(out), "[DUPLICATE] Same exception occurred {} times (first shown)\n", count.total);
        }
    }
    return out;
}

std::string truncate_deep_stack(std::string_view text) {
    const DiagSpan span{kTarget, "truncate_deep_stack", DiagLevel::Trace};
    // The marker stands before the frames it replaces and needs their number, so the sections are
    // counted first.
    const std::vector<std::uint64_t> section_frames = section_frame_counts(text);
    std::string out;
    out.reserve(text.size() + 1);
    std::size_t section = 0;  // sections opened so far
    std::uint64_t frames = 0;
    bool in_section = false;
    for (const std::string_view line : lines(text)) {
        // The tests and their order must match section_frame_counts; otherwise the section index
        // would point at another section's count.
        if (starts_section(line)) {
            ++section;
            frames = 0;
            in_section = true;
        } else if (in_section && is_frame_line(line)) {
            ++frames;
            // With 25 frames in a section, the 21st writes "25 frames (first 20 shown, 5
            // omitted)", and frames 21 to 25 are dropped. A section of exactly 20 gets no marker.
            if (frames == kShownFrames + 1) {
                const std::uint64_t total = section_frames[section - 1];
                fmt::format_to(std::back_inserter(out), "[STACK] {} frames (first {} shown, {} omitted)\n", total,
                               kShownFrames, total - kShownFrames);
            }
            if (frames > kShownFrames) continue;
        } else if (in_section && is_blank_line(line)) {
            in_section = false;
        }
        append_line(out, line);
    }
    return out;
}

std::string compress_suppressed_exceptions(std::string_view text) {
    const DiagSpan span{kTarget, "compress_suppressed_exceptions", DiagLevel::Trace};
    std::uint64_t total = 0;
    for (const std::string_view line : lines(text)) total += is_suppressed_line(line) ? 1 : 0;
    std::string out;
    out.reserve(text.size() + 1);
    std::uint64_t seen = 0;
    bool in_block = false;
    for (const std::string_view line : lines(text)) {
        if (is_suppressed_line(line)) {
            ++seen;
            in_block = true;
            if (seen == 1) {
                append_line(out, line);
            } else if (seen == 2) {
                // The first block is written in full and not counted: four "Suppressed:" lines
                // give "3 exceptions".
                fmt::format_to(std::back_inserter(out), "[SUPPRESSED] {} exceptions (details omitted)\n", total - 1);
            }
            continue;
        }
        // Frames and the closing blank line of the first block are kept, those of later blocks
        // dropped. Once a block has ended, frames are copied again, even after the marker.
        if (in_block && (is_frame_line(line) || is_blank_line(line))) {
            if (is_blank_line(line)) in_block = false;
            if (seen >= 2) continue;
        } else if (!is_cause_line(line) && !is_omitted_frames_line(line)) {
            // The trace's causes and counts of frames go on with it; any other line ends it.
            in_block = false;
        }
        append_line(out, line);
    }
    return out;
}

std::optional<std::string_view> extract_exception_type(std::string_view line) {
    const DiagSpan span{kTarget, "extract_exception_type", DiagLevel::Trace};
    const std::size_t start = line.find("java.");
    if (start == std::string_view::npos) return std::nullopt;
    // The search starts at the class, so a colon in front of it, as in a time stamp, does not cut
    // the name. "java.lang.IllegalStateException: boom" gives "IllegalStateException".
    const std::size_t colon = line.find(':', start);
    const std::string_view type = substr_checked(line, start, colon == std::string_view::npos ? line.size() : colon);
    return type.substr(type.rfind('.') + 1);
}

std::string extract_exception_summary(std::string_view text) {
    const DiagSpan span{kTarget, "extract_exception_summary", DiagLevel::Trace};
    std::string out;
    out.reserve(text.size() + 64);
    // The keys are views of the caller's text, which outlives the map.
    std::map<std::string_view, std::uint64_t> counts;  // by name
    for (const std::string_view line : lines(text)) {
        append_line(out, line);
        if (!is_thread_header_line(line)) continue;
        if (const std::optional<std::string_view> name = extract_exception_type(line)) ++counts[*name];
    }
    if (!counts.empty()) append_exception_summary(counts, out);
    return out;
}

}  // namespace brevora::java_stack
