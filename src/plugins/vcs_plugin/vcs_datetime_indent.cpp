/*
 * Shortens text in two independent passes: a regular expression over a whole text, and a count of
 * leading spaces over a single line. Both avoid a copy when there is nothing to change. A borrowed
 * result of the indentation pass refers to the caller's line, so that line has to outlive it.
 */
#include "plugins/vcs_plugin/vcs_datetime_indent.hpp"

#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kDateTimeRegex{
    R"((?P<y>\d{4})[-/](?P<m>\d{2})[-/](?P<d>\d{2})(?:T|[^\S\n\r])+(?P<h>\d{2}):(?P<mi>\d{2})(?::\d{2})?)"};

bool is_diff_header_start(std::string_view line) noexcept {
    return line.starts_with("+++") || line.starts_with("---") || line.starts_with("@@") || line.starts_with("diff --");
}

}  // namespace

std::string compact_datetimes(std::string text) {
    if (text.empty()) return text;
    CowText compacted = kDateTimeRegex->replace_all(text, "$y$m$d $h:$mi");
    // A result that is not owned means that no date-time was found, so the argument itself goes
    // back.
    if (!compacted.is_owned()) return text;
    return std::move(compacted).into_string();
}

CowText compact_leading_indent(std::string_view line, bool keep_indentation) {
    if (keep_indentation) return CowText::borrowed(line);
    const std::string_view content = trim_start(line);
    if (!content.empty() && is_ascii_alphanumeric(content.front()) && contains(content, "..")) {
        return CowText::borrowed(content);
    }
    if (is_diff_header_start(line)) return CowText::borrowed(line);
    const char mark = line.empty() ? '\0' : line.front();
    if ((mark == ' ' || mark == '+' || mark == '-') && line.size() > 1) {
        // The number of spaces after the first column; on a line of nothing but spaces the search
        // finds no end, and the rest of the line is counted.
        const std::size_t spaces = line.find_first_not_of(' ', 1) == std::string_view::npos
                                       ? line.size() - 1
                                       : line.find_first_not_of(' ', 1) - 1;
        if (spaces <= 1 || spaces % 2 == 1) return CowText::borrowed(line);
        // Eight spaces become 2, six become 3, four and two become 1.
        const std::size_t kept = spaces % 4 == 0 ? spaces / 4 : spaces / 2;
        std::string out(1, mark);
        out.append(kept, ' ');
        out.append(line.substr(1 + spaces));
        return CowText::owned(std::move(out));
    }
    // Lines led by a tab, for example, get here: "\t\tx" becomes " x", while a single tab stays.
    if (line.size() - content.size() > 1) {
        std::string out(1, ' ');
        out.append(content);
        return CowText::owned(std::move(out));
    }
    return CowText::borrowed(line);
}

}  // namespace brevora
