/*
 * Writes VcsLine values as text in one of four renderings. join_vcs_lines walks the list and calls
 * render_vcs_line for each entry, which switches on the kind and passes authors and dates to their
 * own helpers, where the renderings differ most. The helpers append to the caller's string and do
 * not clear it, so the order of the calls is the order of the text. Line ends between entries come
 * from join_vcs_lines alone.
 */
#include "plugins/vcs_line_grammar/vcs_line_rendering.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/utils/text_pieces.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

// Runs parallel to kMonthNumbers: month_number uses the index found here to read the other table,
// so both must keep the same order and length.
constexpr std::array<std::string_view, 12> kMonthAbbreviations = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonthNumbers = {"01", "02", "03", "04", "05", "06",
                                                            "07", "08", "09", "10", "11", "12"};

// The two-digit number of an English month abbreviation (exact case).
std::optional<std::string_view> month_number(std::string_view word) noexcept {
    for (std::size_t i = 0; i < kMonthAbbreviations.size(); ++i) {
        if (word == kMonthAbbreviations[i]) return kMonthNumbers[i];
    }
    // Other spellings such as "jan" or "January" end here.
    return std::nullopt;
}

// The author text without every leading "Author:", then trimmed.
std::string_view stripped_author(std::string_view text) noexcept {
    // Trimming comes second, so a repeated label goes only when it follows directly:
    // "Author:Author: Ann" gives "Ann", but "Author: Author: Ann" gives "Author: Ann".
    return trim(trim_start_repeats(text, "Author:"));
}

// Of a stripped author whose first "<" stands before its first ">", the part between them up
// to its first "@"; any other text whole.
std::string_view address_local_part(std::string_view author) noexcept {
    const std::size_t open = author.find('<');
    const std::size_t close = author.find('>');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return author;
    const std::string_view inside = author.substr(open + 1, close - open - 1);
    // Without an "@" find returns npos and substr keeps the whole part.
    return inside.substr(0, inside.find('@'));
}

// "Mon Jan 5, 10:20:30 2024" has no month in its first word, so i is 1 and the result is
// "2024-01-05 10:20:30". "Jan 5 10:20:30 2024 +0100" starts with the month, so i is 0 and the
// result is the same.
void append_svn_date(std::string_view text, std::string& out) {
    const std::string_view trimmed = trim(text);
    std::array<std::string_view, 5> words;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(trimmed)) {
        words[count++] = word;
        // Stops at the fifth word; a sixth would be written past the end of the array.
        if (count == words.size()) break;
    }
    // Five words are required even when the month comes first and only four are read, because i +
    // 3 can reach index 4. "Jan 5 10:20 2024" is therefore written as it stands.
    if (count < words.size()) {
        out += trimmed;
        return;
    }
    const std::size_t i = month_number(words[0]) ? 0 : 1;
    const std::string_view day = trim_end_repeats(words[i + 1], ",");
    out += words[i + 3];
    out += '-';
    // A word that is no month abbreviation is written unchanged.
    out += month_number(words[i]).value_or(words[i]);
    out += '-';
    // Counts characters, not bytes, after the commas are gone: "5," becomes "05" and "12" stays.
    for (std::size_t width = char_count(day); width < 2; ++width) out += '0';
    out += day;
    out += ' ';
    out += words[i + 2];
}

void append_author(const VcsLine& line, VcsRendering rendering, std::string& out) {
    switch (rendering) {
        case VcsRendering::Mercurial:
            out += "OW:";
            out += line.text;
            return;
        case VcsRendering::Subversion:
            out += "OW:@";
            out += address_local_part(stripped_author(line.text));
            return;
        case VcsRendering::PerforceDarcs:
            out += "au:";
            out += stripped_author(line.text);
            return;
        case VcsRendering::BazaarCvsFossil:
            out += "OW:@";
            out += stripped_author(line.text);
            return;
    }
}

void append_date(const VcsLine& line, VcsRendering rendering, std::string& out) {
    switch (rendering) {
        case VcsRendering::Subversion:
            out += "DT:";
            append_svn_date(line.text, out);
            // Returns because the date is already written; the cases that break only set a tag and
            // share the append below.
            return;
        case VcsRendering::Mercurial:
            out += "DT:";
            break;
        case VcsRendering::PerforceDarcs:
        case VcsRendering::BazaarCvsFossil:
            out += "Date: ";
            break;
    }
    out += line.text;
}

}  // namespace

// The switch has no default, so a compiler can warn about a kind added to VcsLineKind but not
// handled here. Every case returns by itself.
void render_vcs_line(const VcsLine& line, VcsRendering rendering, std::string& out) {
    const bool perforce_darcs = rendering == VcsRendering::PerforceDarcs;
    switch (line.kind) {
        case VcsLineKind::Section:
            out += '[';
            out += line.text;
            out += ']';
            return;
        case VcsLineKind::Branch:
            out += perforce_darcs ? "branch: " : "BR:";
            out += line.text;
            return;
        case VcsLineKind::Change:
            // Without a marker no blank is written either, so the item starts the line.
            if (line.marker) {
                push_utf8(out, *line.marker);
                out += ' ';
            }
            out += line.text;
            return;
        case VcsLineKind::Status:
            // With text "A" and text2 "x" the three forms are "A: x", "ST:A x" and "[A] x". The
            // separator is written even when text2 is empty.
            if (perforce_darcs) {
                out += line.text;
                out += ": ";
            } else if (rendering == VcsRendering::BazaarCvsFossil) {
                out += "ST:";
                out += line.text;
                out += ' ';
            } else {
                out += '[';
                out += line.text;
                out += "] ";
            }
            out += line.text2;
            return;
        case VcsLineKind::DiffHeader:
            out += "--- ";
            out += line.text;
            out += "\n+++ ";
            out += line.text2;
            return;
        case VcsLineKind::Message:
            if (rendering == VcsRendering::Mercurial) out += "CM:";
            out += line.text;
            return;
        case VcsLineKind::Author:
            append_author(line, rendering, out);
            return;
        case VcsLineKind::Date:
            append_date(line, rendering, out);
            return;
        case VcsLineKind::Commit:
            out += perforce_darcs ? "commit " : "CH:";
            out += line.text;
            return;
        case VcsLineKind::DiffStat:
        case VcsLineKind::Text:
        case VcsLineKind::RawLine:
        case VcsLineKind::Other:
            out += line.text;
            return;
    }
}

std::string join_vcs_lines(const VcsLines& lines, VcsRendering rendering) {
    std::size_t estimate = 0;  // the fields plus room for tags; one allocation for most texts
    // A low estimate costs only another allocation: a DiffHeader adds 9 bytes of signs and one
    // line end, two more than the 8 allowed here.
    for (const VcsLine& line : lines) estimate += line.text.size() + line.text2.size() + 8;
    std::string out;
    out.reserve(estimate);
    for (const VcsLine& line : lines) {
        render_vcs_line(line, rendering, out);
        out += '\n';
    }
    return out;
}

}  // namespace brevora
