#pragma once
// Recognises the lines that name one file each (version-control status lines and bare path
// lines), splits them into status, path and annotation, and lists a path's directories.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// Views into the parsed line, which must outlive the record.
struct StatusPathLine {
    std::string_view status;      // "?? ", "M ", " M ", ...; empty for a bare path line
    std::string_view path;        // trimmed
    std::string_view annotation;  // " (...)" at the end of the line, or empty
};

// A status line ("?? x", "M  x", " M x") or a bare path line; none for headers, prose
// and anything else that does not name one file.
std::optional<StatusPathLine> parse_status_path_line(std::string_view line);

// The path and a trailing " (...)" annotation of `rest`, behind `status`; none when
// `rest` is blank.
std::optional<StatusPathLine> scan_path_line(std::string_view status, std::string_view rest);

// The directory prefixes of a path under which it can be grouped, shortest first; none for
// a rename ("old -> new") or a path of a single component.
std::vector<std::string> split_rename_path(std::string_view path);

// Whether `path` lies under `directory`: it begins with it, followed by "/".
bool has_path_prefix(std::string_view directory, std::string_view path) noexcept;

}  // namespace brevora
