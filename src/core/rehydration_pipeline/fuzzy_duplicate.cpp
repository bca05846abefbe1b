/*
 * Rebuilds text line by line: a marker line is cut into its fields, the base is expanded through
 * the dictionary, and the patch then swaps single words in the result. Expansion has to precede
 * patching, because the patch indices count words of the expanded base. A marker line without a
 * usable base comes back as it was, and the whole-text rebuild passes every append through the
 * expansion limit.
 */
#include "core/rehydration_pipeline/fuzzy_duplicate.hpp"

#include <string.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The index of a patch item whose position is not a number: beyond any short base.
constexpr std::uint64_t kUnreadableIndex = 9999;
// Fields this short carry nothing.
constexpr std::size_t kMaxIgnoredFieldLength = 4;

struct FuzzyFields {
    std::optional<std::string_view> base;
    std::optional<std::string_view> patch;
};

// Fields are split at a comma plus space, so the bare commas between patch items stay inside the
// patch field. If a field name occurs twice, the last one wins. The returned views point into the
// caller's line.
FuzzyFields parse_fields(std::string_view after_marker) {
    FuzzyFields fields;
    std::string_view rest = trim(after_marker);
    while (true) {
        const std::size_t comma = rest.find(", ");
        const std::string_view field = rest.substr(0, comma);
        if (field.size() > kMaxIgnoredFieldLength) {
            if (field.starts_with("base=")) fields.base = field.substr(5);
            if (field.starts_with("patch=")) fields.patch = field.substr(6);
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 2);
    }
    return fields;
}

// One word of the base with the white space before it.
struct Word {
    std::string_view leading_space;
    std::string_view text;
};

// Indices start at 0 and white space is kept: base "a  b c" with patch "1:b->x" gives "a  x c".
// Only the text after the arrow is used; the old word is not compared with the base.
std::string apply_patch(std::string_view base, std::string_view patch) {
    std::vector<Word> words;
    std::size_t previous_end = 0;
    const WhitespaceWords base_words = whitespace_words(base);
    for (auto it = base_words.begin(); it != base_words.end(); ++it) {
        words.push_back({base.substr(previous_end, it.offset() - previous_end), *it});
        previous_end = it.offset() + it->size();
    }
    // An unset entry keeps the base word, while an empty one removes the word but leaves the white
    // space before it.
    std::vector<std::optional<std::string_view>> replacements(words.size());
    std::size_t pos = 0;
    // The last item sets pos to patch.size() + 1, which ends the loop.
    while (pos <= patch.size()) {
        std::size_t comma = patch.find(',', pos);
        if (comma == std::string_view::npos) comma = patch.size();
        const std::string_view item = patch.substr(pos, comma - pos);
        pos = comma + 1;
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) continue;
        const std::uint64_t index = parse_u64(item.substr(0, colon)).value_or(kUnreadableIndex);
        const std::string_view change = item.substr(colon + 1);
        const std::size_t arrow = change.find("->");
        if (arrow == std::string_view::npos || change.find("->", arrow + 2) != std::string_view::npos) continue;
        if (index < words.size()) replacements[index] = change.substr(arrow + 2);
    }
    std::string rebuilt;
    rebuilt.reserve(base.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        rebuilt.append(words[i].leading_space).append(replacements[i].value_or(words[i].text));
    }
    // Copies what follows the last word. For a base without words previous_end is still 0, so the
    // whole base is kept.
    rebuilt.append(base.substr(previous_end));
    return rebuilt;
}

}  // namespace

bool holds_fuzzy_duplicates(std::string_view text) noexcept {
    return memmem(text.data(), text.size(), kFuzzyDuplicateMarker.data(), kFuzzyDuplicateMarker.size()) != nullptr;
}

std::string rebuild_fuzzy_line(std::string_view line, const Dictionary& dictionary, bool ai_mode) {
    const std::size_t marker = line.find(kFuzzyDuplicateMarker);
    if (marker == std::string_view::npos) return std::string(line);
    const FuzzyFields fields = parse_fields(line.substr(marker + kFuzzyDuplicateMarker.size()));
    if (!fields.base) return std::string(line);
    std::string base = ai_mode ? expand_references_ai_mode(dictionary, *fields.base)
                               : expand_references(dictionary, *fields.base);
    if (base.empty()) return std::string(line);
    if (!fields.patch || fields.patch->empty()) return base;
    return apply_patch(base, *fields.patch);
}

std::string rebuild_fuzzy_duplicates(std::string_view text, const Dictionary& dictionary, bool ai_mode) {
    const std::size_t limit = active_expansion_limit();
    std::string rebuilt;
    rebuilt.reserve(std::min(text.size(), limit));
    for (const std::string_view line : lines_inclusive(text)) {
        if (line.find(kFuzzyDuplicateMarker) == std::string_view::npos) {
            append_within(rebuilt, line, limit);
            continue;
        }
        // The line end is held back because parse_fields trims the text after the marker; it is
        // appended unchanged after the rebuilt content.
        std::size_t content_end = line.size();
        if (line.ends_with('\n')) content_end -= line.ends_with("\r\n") ? 2 : 1;
        append_within(rebuilt, rebuild_fuzzy_line(line.substr(0, content_end), dictionary, ai_mode), limit);
        append_within(rebuilt, line.substr(content_end), limit);
    }
    return rebuilt;
}

}  // namespace brevora
