/*
 * Shortens graft, histedit and shelve output by counting and filtering whole lines. Each compress
 * function splits off the first line, sorts the remaining lines by their trimmed form, and has the
 * header, a summary and the kept lines joined again. The compact functions wrap these with
 * guard_no_inflation, and the shelve one first decides from the echoed command whether the text is
 * a listing. The collected lines are views into the input, which must outlive them.
 */
#include "plugins/vcs_hg_plugin/hg_graft_histedit_shelve.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hg_plugin/hg_commands.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"
#include "plugins/vcs_hg_plugin/hg_working_copy_parsers.hpp"

namespace brevora {

namespace {

constexpr std::size_t kShelvesShown = 5;

// Long and one-letter forms both end in a blank, so "p 1a2b" counts as an action and "prune" does
// not.
constexpr std::array<std::string_view, 14> kHisteditActions = {
    "pick ", "edit ", "fold ", "roll ", "drop ", "mess ", "base ", "p ", "e ", "f ", "r ", "d ", "m ", "b "};

// The first line of the text (empty for an empty text) and the lines after it.
struct HeadedLines {
    std::string_view header;
    std::vector<std::string_view> body;
};

// The first line becomes the header even when it is blank, and a text of one line leaves the body
// empty.
HeadedLines headed_lines(std::string_view text) {
    HeadedLines out;
    bool first = true;
    for (const std::string_view line : lines(text)) {
        if (first) {
            out.header = line;
            first = false;
        } else {
            out.body.push_back(line);
        }
    }
    return out;
}

// The header, the summary and the lines, each line followed by "\n", trimmed.
std::string summary_text(std::string_view header, std::string_view summary, const std::vector<std::string_view>& kept) {
    std::string out(header);
    out += '\n';
    // No line end is added here: the summary brings its own, so an empty one leaves no blank line
    // under the header.
    out += summary;
    for (const std::string_view line : kept) {
        out += line;
        out += '\n';
    }
    const std::string_view trimmed = trim(out);
    // Copied because the trimmed view points into the local `out`.
    return std::string(trimmed);
}

}  // namespace

std::string compress_graft(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compress_graft", DiagLevel::Trace};
    const HeadedLines input = headed_lines(text);
    std::vector<std::string_view> items;
    std::vector<std::string_view> failures;
    for (const std::string_view line : input.body) {
        const std::string_view trimmed = trim(line);
        if (trimmed.starts_with("grafting ")) {
            // 9 is the length of "grafting ", so "grafting 12:1a2b" keeps "12:1a2b".
            items.push_back(trimmed.substr(9));
        } else if (is_hg_failure_line(line)) {
            failures.push_back(line);
        }
    }
    // Failure lines alone make no summary; the text then comes back whole, with them in it.
    if (items.empty()) return std::string(text);
    // Taken before the failures join the list, so that they are not counted as grafted: three
    // grafts and one failure report 3 and list four lines.
    const std::size_t count = items.size();
    items.insert(items.end(), failures.begin(), failures.end());
    return summary_text(input.header, fmt::format("[GRAFT] {} changesets grafted\n", count), items);
}

std::string compress_histedit(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compress_histedit", DiagLevel::Trace};
    const HeadedLines input = headed_lines(text);
    std::vector<std::string_view> kept;
    bool help_seen = false;
    std::size_t actions = 0;
    for (const std::string_view line : input.body) {
        const std::string_view trimmed = trim(line);
        if (trimmed.starts_with("# Edit history between ")) {
            help_seen = true;
        } else if (!trimmed.empty() && !trimmed.starts_with('#')) {
            // Every line that is neither blank nor a comment is kept, whether or not it is an
            // action; the action test only feeds the count.
            kept.push_back(line);
            if (starts_with_any(trimmed, kHisteditActions)) ++actions;
        }
    }
    // Without the help marker or without an action the summary is empty, but comments and blank
    // lines are still left out.
    const std::string summary =
        help_seen && actions > 0 ? fmt::format("[HISTEDIT] {} changesets (interactive mode, help suppressed)\n", actions)
                                 : std::string();
    return summary_text(input.header, summary, kept);
}

std::string compress_shelve_list(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compress_shelve_list", DiagLevel::Trace};
    const HeadedLines input = headed_lines(text);
    std::vector<std::string_view> shelves;
    std::size_t total = 0;
    for (const std::string_view line : input.body) {
        const std::string_view trimmed = trim(line);
        // Both forms are needed, since " file, " does not occur in " files, ".
        if (!contains(trimmed, " files, ") && !contains(trimmed, " file, ")) continue;
        // Counting goes on after the fifth line, because the summary needs the full number: eight
        // shelves give total 8, five kept and 3 omitted.
        if (++total <= kShelvesShown) shelves.push_back(line);
    }
    // This return also keeps the unsigned subtraction below from wrapping around.
    if (total <= kShelvesShown) return std::string(text);
    return summary_text(input.header,
                        fmt::format("[SHELVE] {} shelves (first {} shown, {} omitted)\n", total, kShelvesShown,
                                    total - kShelvesShown),
                        shelves);
}

std::string compact_hg_graft_enhanced(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_graft_enhanced", DiagLevel::Trace};
    return guard_no_inflation(text, compress_graft(text));
}

std::string compact_hg_histedit_enhanced(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_histedit_enhanced", DiagLevel::Trace};
    return guard_no_inflation(text, compress_histedit(text));
}

std::string compact_hg_shelve_enhanced(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_shelve_enhanced", DiagLevel::Trace};
    // Stays empty for an empty text, which then takes the parser path.
    std::string_view first;
    for (const std::string_view line : lines(text)) {
        first = trim(line);
        break;
    }
    const bool listing = contains_ignore_ascii_case(first, "-l");  // "--list" holds it too
    return guard_no_inflation(text, listing ? compress_shelve_list(text)
                                            : vcs_hg_plugin::process_parser(HgShelveParser{}, text));
}

}  // namespace brevora
