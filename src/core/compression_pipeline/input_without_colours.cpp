#include "core/compression_pipeline/input_without_colours.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/redaction/name_value_lines.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/redaction/rule_word_pieces.hpp"
#include "core/utils/parted_section_header.hpp"
#include "core/utils/pool_ranges.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

// Where the colour code or line erase that the escape at `at` begins ends, or `at` when it begins
// neither.
std::size_t colour_or_erase_code_end(std::string_view text, std::size_t at) noexcept {
    std::size_t end = at + 1;
    if (end == text.size() || text[end] != '[') return at;
    ++end;
    while (end < text.size() && text[end] >= 0x30 && text[end] <= 0x3f) ++end;
    while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2f) ++end;
    return end < text.size() && (text[end] == 'm' || text[end] == 'K') ? end + 1 : at;
}

// Whether a code that `plain` (the line up to it, codes gone) and `rest` (the line after it) hold
// between them stands between a "\r" and the line's end: taken out, it would leave that "\r" as
// the CR of a CR LF line end where the text has LF ends, and so make the text's length with CR LF
// ends counted as one byte other than that of the same text with CR LF ends.
bool closes_line_after_cr(std::string_view plain, std::string_view rest) noexcept {
    return plain.ends_with('\r') && rest.find_first_not_of('\r') == std::string_view::npos;
}

// `line` without its colour codes and line erases, into `plain`; with `parted_header`, the erase
// that opens it stays, and so does a code that closes the line after a "\r" (closes_line_after_cr).
void without_colour_codes(std::string_view line, bool parted_header, std::string& plain) {
    plain.clear();
    std::size_t kept = 0;
    const std::size_t first = parted_header ? kEraseLine.size() : 0;
    for (std::size_t at = line.find('\x1b', first); at != std::string_view::npos; at = line.find('\x1b', at + 1)) {
        const std::size_t end = colour_or_erase_code_end(line, at);
        if (end == at) continue;
        plain.append(line.substr(kept, at - kept));
        kept = closes_line_after_cr(plain, line.substr(end)) ? at : end;
        at = end - 1;
    }
    plain.append(line.substr(kept));
}

// Whether the colour codes of `line`, which `plain` lacks, may hide a secret from the rules:
// custom rules may read anything in them; else the line holds a secret in one of the forms the
// rules read, or leaves a name waiting for its value on a later line where `plain` does not. A
// line whose colour codes leave no piece of the built-in rules' words holds none with them either
// (a colour code spells none and parts none), nor any secret.
bool colours_may_hide_secret(const RedactionRules* rules, std::string_view line, std::string_view plain) {
    if (rules == nullptr) return false;
    if (rules->user_rule_count() != 0) return true;
    if (RuleWordPieces(plain).none()) return false;
    if (holds_secret(rules, line)) return true;
    return name_wait_after(NameWait::None, line) != name_wait_after(NameWait::None, plain);
}

// A line as the lines of the text are read, without the "\r" of a CR LF end.
std::string_view without_cr(std::string_view line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

// Whether the line of `text` that begins at `start` is the header of a GitLab section marker on
// the line before, parted from it (is_parted_section_header): its opening erase tells the CI
// plugin so.
bool opens_parted_section_header(std::string_view text, std::size_t start, std::string_view line) {
    if (start == 0 || !line.starts_with(kEraseLine)) return false;
    const std::size_t line_feed = start - 1;
    const std::size_t before = line_feed == 0 ? std::string_view::npos : text.rfind('\n', line_feed - 1);
    const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
    return is_parted_section_header(text.substr(from, line_feed - from), line);
}

// The lines of `text` in `range`, which begins at a line start, without their codes; the line
// before the range is read where a line in it may be a parted section header.
CowText range_without_colours(std::string_view whole, ByteRange range, const RedactionRules* rules,
                              std::uint64_t& removed) {
    const std::string_view text = whole.substr(range.from, range.to - range.from);
    std::size_t at = text.find('\x1b');
    if (at == std::string_view::npos) return CowText::borrowed(text);
    std::string out;
    std::string plain;
    std::size_t copied = 0;  // the end of the last line written to `out` (its "\n"), or 0
    while (at != std::string_view::npos) {
        const std::size_t line_feed = text.rfind('\n', at);
        const std::size_t start = line_feed == std::string_view::npos || line_feed < copied ? copied : line_feed + 1;
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(start, end - start);
        without_colour_codes(line, opens_parted_section_header(whole, range.from + start, line), plain);
        if (plain.size() != line.size() && !colours_may_hide_secret(rules, without_cr(line), without_cr(plain))) {
            if (out.empty()) out.reserve(text.size());
            out.append(text.substr(copied, start - copied));
            out.append(plain);
            removed += line.size() - plain.size();
            copied = end;
        }
        at = end == text.size() ? std::string_view::npos : text.find('\x1b', end);
    }
    if (copied == 0) return CowText::borrowed(text);
    out.append(text.substr(copied));
    return CowText::owned(std::move(out));
}

}  // namespace

CowText input_without_colours(std::string_view text, const RedactionRules* rules, std::uint64_t& removed) {
    return range_without_colours(text, ByteRange{0, text.size()}, rules, removed);
}

CowText input_without_colours(std::string_view text, const RedactionRules* rules, std::uint64_t& removed,
                              ThreadPool& pool) {
    if (!contains(text, '\x1b')) return CowText::borrowed(text);
    std::vector<ByteRange> ranges = pool_ranges(text.size(), pool);
    if (ranges.size() < 2) return input_without_colours(text, rules, removed);
    // Each range begins at a line start: its lines are read there.
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const std::size_t line_feed = text.find('\n', ranges[i].from - 1);
        ranges[i].from = std::max(ranges[i - 1].from, line_feed == std::string_view::npos ? text.size() : line_feed + 1);
        ranges[i - 1].to = ranges[i].from;
    }
    struct Piece {
        CowText text = CowText::borrowed({});
        std::uint64_t removed = 0;
    };
    std::vector<Piece> pieces = pool.map(ranges, [&](ByteRange range) {
        Piece piece;
        piece.text = range_without_colours(text, range, rules, piece.removed);
        return piece;
    });
    std::size_t size = 0;
    bool changed = false;
    for (const Piece& piece : pieces) {
        size += piece.text.view().size();
        changed = changed || piece.text.is_owned();
        removed += piece.removed;
    }
    if (!changed) return CowText::borrowed(text);
    std::string out;
    out.reserve(size);
    for (const Piece& piece : pieces) out.append(piece.text.view());
    return CowText::owned(std::move(out));
}

}  // namespace brevora
