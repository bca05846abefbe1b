/*
 * Turns the web log plugin's compressed text back into log lines. restore_web_log cuts the text at
 * its summary lines and passes the blocks in order to restore_block, which reads a block's tokens
 * before it writes any line. The blocks append to one output string, so the expansion limit is
 * measured against the whole result and not per block.
 */
#include "plugins/web_log_plugin/web_log_restoration.hpp"

#include <vector>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/web_log_plugin/access_line_records.hpp"
#include "plugins/web_log_plugin/token_dictionary.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";
constexpr std::string_view kOwnLine = "$W|";
constexpr std::string_view kSummaryLine = "$W|SUMMARY|";

// A line and its terminator: "\n", "\r\n", a "\r" that ends the text, or nothing.
struct TerminatedLine {
    std::string_view content;
    std::string_view end;
};

// Cuts at most one "\n" and one "\r" before it: "a\r\r\n" gives content "a\r" and end "\r\n".
TerminatedLine split_terminator(std::string_view piece) {
    std::size_t size = piece.size();
    if (size > 0 && piece[size - 1] == '\n') --size;
    if (size > 0 && piece[size - 1] == '\r') --size;
    return {piece.substr(0, size), piece.substr(size)};
}

// The offsets where the aggregated blocks after the first begin: every "$W|SUMMARY|" line but
// the first.
std::vector<std::size_t> later_block_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    bool first = true;
    std::size_t offset = 0;  // the pieces follow one another through the text
    for (const std::string_view piece : lines_inclusive(text)) {
        if (piece.starts_with(kSummaryLine)) {
            // With "x\n$W|SUMMARY|a\n$W|SUMMARY|b\n" the summary lines begin at 2 and 15, and only
            // 15 is recorded, so "x" stays in the first block.
            if (!first) starts.push_back(offset);
            first = false;
        }
        offset += piece.size();
    }
    return starts;
}

void restore_block(std::string_view block, const Dictionary& dictionary, std::string& out, std::size_t limit) {
    TokenDictionary tokens(block);
    for (const std::string_view piece : lines_inclusive(block)) {
        const auto [line, end] = split_terminator(piece);
        // The terminator goes with the line, so no blank line is left in its place.
        if (TokenDictionary::is_dictionary_line(line)) continue;
        const std::size_t mark = out.size();
        bool restored = false;
        if (line.starts_with("$W|A|")) {
            restored = restore_access_record(line, tokens, dictionary, out);
        } else if (line.starts_with("$W|E|")) {
            restored = restore_error_record(line, out);
        }
        if (!restored) {
            // A failed restore may have left part of a record in out; cutting back to mark drops
            // it before the line is written as ordinary text.
            out.resize(mark);
            if (tokens.empty()) {
                append_within(out, line, limit);
            } else {
                tokens.expand_into(out, line, limit);
            }
        }
        append_within(out, end, limit);
    }
}

}  // namespace

bool holds_web_log_lines(std::string_view text) noexcept { return contains(text, kOwnLine); }

std::string restore_web_log(std::string_view text, const Dictionary& dictionary) {
    DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    if (!holds_web_log_lines(text)) return std::string(text);
    const std::size_t limit = active_expansion_limit();
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (const std::size_t next : later_block_starts(text)) {
        restore_block(text.substr(start, next - start), dictionary, out, limit);
        start = next;
    }
    // The last block runs to the end of the text; with one summary line or none, this call
    // restores everything.
    restore_block(text.substr(start), dictionary, out, limit);
    return out;
}

}  // namespace brevora
