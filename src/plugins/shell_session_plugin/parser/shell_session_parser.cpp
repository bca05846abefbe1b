#include "plugins/shell_session_plugin/parser/shell_session_parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/shell_session_plugin/parser/env_assignment_masking.hpp"
#include "plugins/shell_session_plugin/parser/posix_prompt.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kPowerShellPrompt{R"(^PS\s+[A-Z]:\\[^>]*>\s*)"};
constinit const LazyRegex kCmdPrompt{R"(^[A-Z]:\\[^>]*>\s*)"};
constinit const LazyRegex kMultiSpace{R"( {2,})"};
constinit const LazyRegex kRobocopyProgress{R"(^\s*\d+%\s+.*?(?:File|Dir)\s+\d+\s+.*$)"};
constinit const LazyRegex kDownloadProgress{R"(^\s*\d+\s+\d[\d.KMGT]*\s+\d+\s+\d[\d.KMGT]*\s+.*$)"};
constinit const LazyRegex kExtractLine{R"(^(?:x|Extracting)\s+.*$)"};

// Words that keep an extraction line: it reports a problem.
const Lazy<LiteralMatcher> g_problem_words{[] {
    return LiteralMatcher({"tar:", "error", "warning", "cannot", "failed"}, LiteralMatcherOptions{{}, true});
}};

// One line of the transcript: as it came (without "\n" and one "\r" before it), without its
// escape sequences, and whether a "\n" ended it.
struct TranscriptLine {
    std::string_view raw;
    std::string_view cleaned;
    bool line_feed = false;
};

// The end of the prompt that opens the line, tried as POSIX, PowerShell and command prompt;
// nothing for a line that is no prompt line.
std::optional<std::size_t> prompt_end(std::string_view line) {
    if (line.empty()) return std::nullopt;
    if (const std::optional<std::size_t> end = posix_prompt_end(line)) return end;
    if (line.starts_with("PS")) {
        if (const auto prompt = kPowerShellPrompt->find(line)) return prompt->end;
    }
    if (line.size() >= 3 && is_ascii_upper(line[0]) && line.substr(1, 2) == ":\\") {
        if (const auto prompt = kCmdPrompt->find(line)) return prompt->end;
    }
    return std::nullopt;
}

// Whether the line holds " File(s) " or " Dir(s) ", looked for from their rare "(s) ": a search
// for a text opening with a blank would stop at every blank of a line.
bool names_files_or_dirs(std::string_view line) {
    constexpr std::string_view kCount = "(s) ";
    for (std::size_t at = line.find(kCount); at != std::string_view::npos; at = line.find(kCount, at + 1)) {
        const std::string_view before = line.substr(0, at);
        if (before.ends_with(" File") || before.ends_with(" Dir")) return true;
    }
    return false;
}

// A summary line of a Windows directory listing ('   3 File(s)   1,234 bytes').
bool is_directory_summary(std::string_view line) {
    const std::string_view rest = trim_start(line);
    return !rest.empty() && is_ascii_digit(rest[0]) && names_files_or_dirs(rest);
}

bool is_volume_header(std::string_view line) {
    return line.starts_with(" Volume in drive") || line.starts_with(" Volume Serial Number");
}

bool is_counted_extraction(std::string_view line) {
    const bool extraction = kExtractLine->is_match(line) || line.starts_with("inflating:");
    return extraction && !g_problem_words->is_match(line);
}

// Calls `visit(line, prompt_end)` for the lines of the transcript while it returns true,
// `prompt_end` being the end of the prompt in the cleaned line, or nothing for a line that is no
// prompt line.
template <class Visit>
void for_each_transcript_line(std::string_view text, Visit&& visit) {
    for (const std::string_view piece : lines_inclusive(text)) {
        const bool line_feed = piece.ends_with('\n');
        std::string_view raw = line_feed ? piece.substr(0, piece.size() - 1) : piece;
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        const CowText cleaned = strip_escape_sequences(raw);
        const TranscriptLine line{raw, cleaned.view(), line_feed};
        if (!visit(line, prompt_end(line.cleaned))) return;
    }
}

void write_line(std::string& block, std::string_view line, bool line_feed) {
    block += line;
    if (line_feed) block += '\n';
}

// Folds the waiting empty prompts into the block: one is written as it came, more as the last
// of them with their count.
void write_pending_prompts(ShellParseState& state) {
    if (state.pending_prompt_count == 1) {
        write_line(state.block, state.pending_prompt, true);
    } else if (state.pending_prompt_count > 1) {
        fmt::format_to(std::back_inserter(state.block), "{} [{} empty prompts skipped]\n", state.pending_prompt,
                       state.pending_prompt_count);
    }
    state.pending_prompt_count = 0;
}

void summarize(ShellParseState& state) {
    summarize_skipped_output(state.block, state.skipped_file_lines, state.progress_updates, state.extracted_files);
}

void keep_line(ShellParseState& state, const TranscriptLine& line) {
    summarize(state);
    write_line(state.block, line.raw, line.line_feed);
}

void handle_prompt_line(ShellParseState& state, const TranscriptLine& line, std::string_view command) {
    summarize(state);
    if (command.empty()) {
        ++state.pending_prompt_count;
        state.pending_prompt.assign(line.raw);
        return;
    }
    write_pending_prompts(state);
    if (!state.block.empty()) state.blocks.push_back(std::exchange(state.block, std::string()));
    write_line(state.block, line.raw, line.line_feed);
    state.command_kind = classify_shell_command(command);
}

void handle_env_line(ShellParseState& state, const TranscriptLine& line) {
    const std::optional<EnvAssignment> assignment = parse_env_assignment(line.cleaned);
    if (!assignment) {
        keep_line(state, line);
    } else if (should_mask_env_value(*assignment)) {
        write_line(state.block, masked_env_assignment(*assignment), line.line_feed);
    } else {
        write_line(state.block, line.raw, line.line_feed);
    }
}

// Counts the line into `counter` when `counted`, else keeps it.
void count_or_keep(ShellParseState& state, const TranscriptLine& line, bool counted, std::uint64_t& counter) {
    if (counted) {
        ++counter;
    } else {
        keep_line(state, line);
    }
}

void handle_output_line(ShellParseState& state, const TranscriptLine& line) {
    write_pending_prompts(state);
    const std::string_view cleaned = line.cleaned;
    if (is_volume_header(cleaned)) return;
    const ShellCommandKind kind = state.command_kind;
    if (is_directory_summary(cleaned) && kind != ShellCommandKind::Listing && kind != ShellCommandKind::Robocopy) return;
    switch (kind) {
        case ShellCommandKind::Listing:
        case ShellCommandKind::ProcessList:
        case ShellCommandKind::DiskUsage:
            write_line(state.block, kMultiSpace->replace_all_literal(cleaned, " ").view(), line.line_feed);
            return;
        case ShellCommandKind::Robocopy:
            count_or_keep(state, line, kRobocopyProgress->is_match(cleaned), state.skipped_file_lines);
            return;
        case ShellCommandKind::Download:
            count_or_keep(state, line, kDownloadProgress->is_match(cleaned), state.progress_updates);
            return;
        case ShellCommandKind::Archive:
            count_or_keep(state, line, is_counted_extraction(cleaned), state.extracted_files);
            return;
        case ShellCommandKind::Env:
            handle_env_line(state, line);
            return;
        case ShellCommandKind::Other:
            keep_line(state, line);
            return;
    }
}

}  // namespace

void summarize_skipped_output(std::string& block, std::uint64_t& skipped_file_lines, std::uint64_t& progress_updates,
                              std::uint64_t& extracted_files) {
    auto out = std::back_inserter(block);
    if (skipped_file_lines > 0) fmt::format_to(out, "  [... skipped {} file lines ...]\n", skipped_file_lines);
    if (progress_updates > 0) fmt::format_to(out, "  [... compressed {} progress bar updates ...]\n", progress_updates);
    if (extracted_files > 0) fmt::format_to(out, "  [... extracted {} files ...]\n", extracted_files);
    skipped_file_lines = 0;
    progress_updates = 0;
    extracted_files = 0;
}

std::vector<std::string> parse_shell_session(std::string_view text) {
    ShellParseState state;
    for_each_transcript_line(text, [&state](const TranscriptLine& line, std::optional<std::size_t> prompt) {
        if (prompt) {
            handle_prompt_line(state, line, trim(line.cleaned.substr(*prompt)));
        } else {
            handle_output_line(state, line);
        }
        return true;
    });
    summarize(state);
    write_pending_prompts(state);
    if (!state.block.empty()) state.blocks.push_back(std::move(state.block));
    return std::move(state.blocks);
}

bool masks_env_values(std::string_view text) {
    ShellCommandKind kind = ShellCommandKind::Other;
    bool masks = false;
    for_each_transcript_line(text, [&](const TranscriptLine& line, std::optional<std::size_t> prompt) {
        if (prompt) {
            const std::string_view command = trim(line.cleaned.substr(*prompt));
            if (!command.empty()) kind = classify_shell_command(command);
        } else if (kind == ShellCommandKind::Env) {
            const std::optional<EnvAssignment> assignment = parse_env_assignment(line.cleaned);
            masks = assignment && should_mask_env_value(*assignment);
        }
        return !masks;
    });
    return masks;
}

}  // namespace brevora
