// "git diff" output: one "DIFF://" line per file, hunk material capped per file, and the
// entries of --name-only and --name-status as Change records.

#include <array>
#include <string>

#include "core/utils/text_utils.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

// Counted lines of one file that can pass; the rest of the file is cut.
constexpr std::size_t kFileLineCap = 100;
// Written once for a cut file, after its last passing line: by the next file header, or by
// finish() for the last file.
constexpr std::string_view kTruncated = "<TRUNCATED>";

// Takes the lines in text order through line(), then one finish(), which moves the collected
// records out and so ends the reader's use. The count and the cut mark belong to the current file
// and start afresh at each "diff --git " line.
class DiffReader {
public:
    explicit DiffReader(std::string_view text) {
        // The mode comes from the text's first line alone, where an echoed command would show its
        // options. Empty text leaves both flags false.
        const auto first = lines(text).begin();
        if (first == lines(text).end()) return;
        name_only_ = contains_ignore_ascii_case(*first, "--name-only");
        name_list_ = name_only_ || contains_ignore_ascii_case(*first, "--name-status");
    }

    void line(std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git diff")) return;
        if (line.starts_with("diff --git ")) return file_header(line);
        if (line.starts_with("index ")) return;
        // A line without the shape of an entry falls through to the rules below, so a list may be
        // mixed with other output.
        if (name_list_ && name_entry(line)) return;
        if (is_diffstat_summary(line)) return emit(shorten_diffstat_words(line));
        if (is_diffstat_file_line(line) || line.starts_with("Binary files ")) {
            return emit(std::string(line));
        }
        if (line.starts_with("--- ") || line.starts_with("+++ ")) {
            count_line();
            return;
        }
        // After the first file header every line that gets this far is counted. Before it only "@@
        // " lines are, and the others pass uncounted below.
        if (line.starts_with("@@ ") || seen_header_) {
            if (count_line()) emit(std::string(line));
            return;
        }
        emit(std::string(line));
    }

    GitParseResult finish() {
        if (truncated_) emit(std::string(kTruncated));
        return records_or_nothing(std::move(out_));
    }

private:
    void emit(std::string text) { out_.emplace_back(gitline::RawLine{std::move(text)}); }

    // Counts one line of the current file; false once the file is past the cap.
    bool count_line() {
        // The 100th counted line still passes; the 101st sets the mark.
        if (++count_ <= kFileLineCap) return true;
        truncated_ = true;
        return false;
    }

    void file_header(std::string_view line) {
        if (truncated_) emit(std::string(kTruncated));
        seen_header_ = true;
        truncated_ = false;
        count_ = 0;
        if (const std::size_t at = line.find(" b/"); at != std::string_view::npos) {
            emit("DIFF://" + std::string(trim(line.substr(at + 3))));
        }
    }

    // "M\tpath", "R087\told\tnew" and, with --name-only, a bare path.
    bool name_entry(std::string_view line) {
        std::array<std::string_view, 3> words;
        std::size_t count = 0;
        for (const std::string_view word : whitespace_words(line)) {
            // Tested before the write, so a fourth word ends the attempt instead of indexing past
            // the array.
            if (++count > words.size()) return false;
            words[count - 1] = word;
        }
        if (count == 3 && words[0].starts_with('R')) {
            // The similarity score is dropped: "R087 old new" is later rendered as "R old -> new".
            out_.emplace_back(gitline::Change{std::string(words[1]) + " -> " + std::string(words[2]), "R"});
        } else if (count == 2 && words[0].size() == 1 && is_ascii_upper(words[0][0])) {
            out_.emplace_back(gitline::Change{std::string(words[1]), std::string(words[0])});
        } else if (count == 1 && name_only_) {
            out_.emplace_back(gitline::Change{std::string(line), std::nullopt});
        } else {
            return false;
        }
        return true;
    }

    bool name_only_ = false;
    bool name_list_ = false;
    bool seen_header_ = false;
    bool truncated_ = false;
    std::size_t count_ = 0;
    GitLines out_;
};

}  // namespace

GitParseResult GitDiffParser::parse(std::string_view text) const {
    DiffReader reader(text);
    for_each_trimmed_line(text, [&](std::string_view line) { reader.line(line); });
    return reader.finish();
}

}  // namespace brevora
