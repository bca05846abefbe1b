/*
 * Shortens "svn list" output line by line. SvnListParser::parse splits a line into words and asks
 * entry_size_word whether they form an entry; if so, join_entry rebuilds the line with the size
 * condensed. Other lines are tested as paths, first whole and then by their last word, before they
 * fall back to text.
 */
#include "plugins/vcs_svn_plugin/svn_list_parser.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_info_records.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

// "2024-01-15": 4, 2 and 2 ASCII digits joined by "-".
bool is_iso_date(std::string_view word) noexcept {
    return word.size() == 10 && word[4] == '-' && word[7] == '-' && is_ascii_number(word.substr(0, 4)) &&
           is_ascii_number(word.substr(5, 2)) && is_ascii_number(word.substr(8, 2));
}

// Means an entry without a size, as opposed to none for no entry at all. No word has this index,
// so join_entry changes nothing.
constexpr std::size_t kNoSize = static_cast<std::size_t>(-1);

// The index of the size word of an entry line, kNoSize for an entry without one; none when the
// words are no entry.
std::optional<std::size_t> entry_size_word(const std::vector<std::string_view>& w) {
    const std::size_t n = w.size();
    if ((n >= 2 && w[0] == "-") || (n >= 4 && is_iso_date(w[0]))) {
        if (n <= 3) return kNoSize;
        if (n == 4) return 2;
        // "2024-01-15 10:30 alice 4096 a.c" has its size at index 3; without the time, "2024-01-15
        // alice 4096 my file.c" has it at index 2.
        return looks_like_hh_mm(w[1]) ? 3 : 2;
    }
    // A directory line "16 alice Jan 15 10:30 src/" fails here because "Jan" is no number; parse
    // then keeps it whole for its trailing "/".
    if (n >= 6 && is_ascii_number(w[0]) && parse_u64(w[2]) && w[3].size() == 3 && w[4].size() == 2 &&
        looks_like_hh_mm(w[5])) {
        return 2;
    }
    return std::nullopt;
}

std::string join_entry(const std::vector<std::string_view>& words, std::size_t size_word) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        const std::optional<std::string> size = i == size_word ? compact_svn_size(words[i]) : std::nullopt;
        // A word that is no byte count stays as it was, so a wrongly picked index does no harm to
        // the text.
        out += size ? std::string_view(*size) : words[i];
    }
    return out;
}

// The slash test comes first so that a directory such as "a@b/" is accepted, although
// looks_like_vcs_path refuses "@".
bool is_listed_path(std::string_view text) { return text.ends_with('/') || vcs_svn_plugin::looks_like_vcs_path(text); }

}  // namespace

bool looks_like_hh_mm(std::string_view word) noexcept {
    return word.size() == 5 && word[2] == ':' && is_ascii_number(word.substr(0, 2)) &&
           is_ascii_number(word.substr(3, 2));
}

std::optional<VcsLines> SvnListParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    for (const std::string_view raw : lines(text)) {
        const std::string_view t = trim(raw);
        if (t.empty() || starts_with_ignore_ascii_case(t, "svn list")) continue;
        const std::vector<std::string_view> words = split_whitespace(t);
        // Tested before the paths, since an entry naming "src/a.c" holds a slash and would
        // otherwise be kept with its size uncut.
        if (const std::optional<std::size_t> size_word = entry_size_word(words)) {
            out.push_back(VcsLine::change(std::nullopt, join_entry(words, *size_word)));
        } else if (is_listed_path(t)) {
            out.push_back(VcsLine::change(std::nullopt, std::string(t)));
        } else if (is_listed_path(words.back())) {
            // "see main.c" is no path as a whole because of its blank, but its last word is, so
            // "main.c" remains.
            out.push_back(VcsLine::change(std::nullopt, std::string(words.back())));
        } else {
            out.push_back(VcsLine::text_line(std::string(t)));
        }
    }
    return to_doc_if_any(std::move(out));
}

}  // namespace brevora
