/*
 * Looks the reference up among the manager's own path entries, not its lanes', and cuts a copy of
 * the path down to its two ends.
 */
#include "core/dictionary_manager/path_preview.hpp"

#include <algorithm>
#include <optional>

namespace brevora {

std::string preview_path_reference(const DictionaryManager* manager, std::string_view text) {
    // "$PK" references are packages, yet they too start with "$P".
    const bool is_path_reference = text.starts_with("$P") && !(text.size() > 2 && text[2] == 'K');
    if (!manager || !is_path_reference) return std::string(text);
    std::optional<std::string> path = manager->path_entries().find(text);
    if (!path) return std::string(text);
    std::replace(path->begin(), path->end(), '\\', '/');
    const std::size_t first_end = path->find('/');
    const std::size_t last_start = path->rfind('/');
    // More than two parts: at least two separators.
    if (first_end == std::string::npos || first_end == last_start) return std::string(text);
    // Empty for an absolute path: "/usr/lib/libz.so" has first_end 0 and gives "/.../libz.so".
    std::string preview(*path, 0, first_end);
    preview += "/.../";
    preview.append(*path, last_start + 1);
    return preview;
}

}  // namespace brevora
