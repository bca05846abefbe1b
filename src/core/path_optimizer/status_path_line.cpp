/*
 * Splits a line that names one file into views of its status, path and annotation, and works out
 * the directories above such a path. Lines with a status column are told by where their spaces
 * stand and go to scan_path_line; the others must pass the stricter bare-path test. The views
 * point into the caller's line, while the directory prefixes are owned strings.
 */
#include "core/path_optimizer/status_path_line.hpp"

#include <array>

#include "core/path_compressor/compact_paths.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

// Line starts that are never a bare path line.
constexpr std::array<std::string_view, 11> kRefusedStarts = {
    "commit ", "Author:", "Date:", "branch:", "changes:", "untracked:",
    "diff --", "@@",      "+++",   "---",     "paths: ",
};

std::optional<StatusPathLine> parse_bare_path_line(std::string_view line) {
    const std::string_view path = trim(line);
    if (path.empty()) return std::nullopt;
    for (std::string_view start : kRefusedStarts) {
        if (path.starts_with(start)) return std::nullopt;
    }
    // With no status column to vouch for it, the word itself must look like a path: "README"
    // yields none, "./README" is taken.
    if (!has_path_separator(path) && !path.starts_with('.')) return std::nullopt;
    if (path.find(' ') != std::string_view::npos) return std::nullopt;
    return StatusPathLine{{}, path, {}};
}

}  // namespace

std::optional<StatusPathLine> parse_status_path_line(std::string_view line) {
    // A hunk marker ("@@ -1 +1 @@ ...") has a space as its third byte but names no file.
    if (line.starts_with("@@")) return std::nullopt;
    if (line.starts_with("?? ")) return scan_path_line(line.substr(0, 3), line.substr(3));
    // Comes before the third-byte test because "M  x" has spaces at both places: its status is "M
    // ", and scan_path_line trims the other space.
    if (line.size() >= 2 && line[1] == ' ') {
        return scan_path_line(line.substr(0, 2), substr_checked(line, 2));
    }
    if (line.size() >= 3 && line[2] == ' ') {
        return scan_path_line(substr_checked(line, 0, 3), substr_checked(line, 3));
    }
    return parse_bare_path_line(line);
}

std::optional<StatusPathLine> scan_path_line(std::string_view status, std::string_view rest) {
    const std::string_view text = trim(rest);
    if (text.empty()) return std::nullopt;
    if (text.ends_with(')')) {
        // The last " (" starts the annotation, so "a (b) (c)" gives the path "a (b)" and the
        // annotation " (c)".
        const std::size_t open = text.rfind(" (");
        if (open != std::string_view::npos) {
            const std::string_view path = trim(text.substr(0, open));
            if (!path.empty()) return StatusPathLine{status, path, text.substr(open)};
        }
    }
    return StatusPathLine{status, text, {}};
}

std::vector<std::string> split_rename_path(std::string_view path) {
    std::vector<std::string> prefixes;
    if (path.find(" -> ") != std::string_view::npos) return prefixes;
    // The last piece is never a prefix, even for a directory: "src/core/" gives "src", and
    // "src/core/a.cpp" gives "src" and "src/core".
    const std::string_view rest = trim_start_any(trim_end_any(path, "/"), "/");
    std::size_t cut = rest.find('/');
    if (cut == std::string_view::npos) return prefixes;
    // Every piece but the last one extends the running prefix.
    std::string running;
    std::size_t begin = 0;
    for (; cut != std::string_view::npos; begin = cut + 1, cut = rest.find('/', begin)) {
        if (!running.empty() && !running.ends_with('/')) running += '/';
        running.append(rest.substr(begin, cut - begin));
        prefixes.push_back(running);
    }
    return prefixes;
}

bool has_path_prefix(std::string_view directory, std::string_view path) noexcept {
    // The size test keeps the index below in range, and the slash keeps "src" from covering
    // "src2/a".
    return path.size() > directory.size() && path.starts_with(directory) &&
           path[directory.size()] == '/';
}

}  // namespace brevora
