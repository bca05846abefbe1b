/*
 * Takes header text off documents and expands the references in what is left. One search for
 * headers at line starts serves both the removal and the yes-or-no question. The removal gives
 * nothing when it finds no header, and the restore relies on that to return such a text untouched,
 * even if it holds something like a placeholder.
 */
#include "plugins/plugin_common/header_lines.hpp"

#include <utility>

#include "core/dictionary_engine/placeholders.hpp"
#include "core/utils/pass_buffer.hpp"

namespace brevora {

namespace {

// The first offset at or after `from` where a line starts with `header`, or npos.
std::size_t find_header_line(std::string_view text, std::string_view header, std::size_t from) noexcept {
    for (std::size_t hit = text.find(header, from); hit != std::string_view::npos; hit = text.find(header, hit + 1)) {
        if (hit == 0 || text[hit - 1] == '\n') return hit;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> remove_header_lines(std::string_view text, std::string_view header) {
    std::size_t hit = find_header_line(text, header, 0);
    if (hit == std::string_view::npos) return std::nullopt;
    std::string out = pass_buffer(text.size(), text.size());
    PassInputRelease release(text);
    std::size_t copied = 0;
    while (hit != std::string_view::npos) {
        release.append(out, text.substr(copied, hit - copied));
        copied = hit + header.size();
        // The line-start test reads the byte before the hit in the original text, not in the
        // output: of "$JSON|$JSON|x" only the first header goes, while both go from
        // "$YAML|\n$YAML|\nx", since each header ends its own line.
        hit = find_header_line(text, header, copied);
    }
    release.append(out, text.substr(copied));
    return out;
}

bool holds_header_line(std::string_view text, std::string_view header) noexcept {
    return find_header_line(text, header, 0) != std::string_view::npos;
}

std::string restore_headed_documents(std::string_view text, std::string_view header, const Dictionary& dictionary) {
    std::optional<std::string> body = remove_header_lines(text, header);
    if (!body) return std::string(text);
    // A body without references is the result itself, not copied once more.
    if (!holds_macro_path_placeholder(*body, dictionary)) return std::move(*body);
    return rehydrate_macro_path_placeholders(*body, dictionary);
}

}  // namespace brevora
