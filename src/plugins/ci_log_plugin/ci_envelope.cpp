#include "plugins/ci_log_plugin/ci_envelope.hpp"

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kJenkinsPrefix = "[Pipeline] ";
// The "T" between date and time stands at most this many bytes before the "Z".
constexpr std::size_t kStampTimeReach = 20;

// The length of the time stamp and its blank at the start of `line`; 0 when there is none.
std::size_t stamp_length(std::string_view line) {
    if (line.size() <= 4 || line[4] != '-') return 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!is_ascii_digit(line[i])) return 0;
    }
    const std::size_t z = line.find('Z');
    if (z == std::string_view::npos || z + 1 >= line.size() || line[z + 1] != ' ') return 0;
    const std::size_t from = z > kStampTimeReach ? z - kStampTimeReach : 0;
    return line.substr(from, z - from).find('T') == std::string_view::npos ? 0 : z + 2;
}

// The bytes to remove from the front of `line`: its time stamp, then a Jenkins prefix.
std::size_t prefix_length(std::string_view line) {
    const std::size_t stamp = stamp_length(line);
    return line.substr(stamp).starts_with(kJenkinsPrefix) ? stamp + kJenkinsPrefix.size() : stamp;
}

}  // namespace

std::optional<std::string> unwrap_ci_envelope(std::string_view text) {
    std::string out;
    bool changed = false;
    std::size_t copied = 0;  // text before this offset is in `out`, or was removed
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (const std::size_t cut = prefix_length(line); cut > 0) {
            if (!changed) out.reserve(text.size());
            changed = true;
            out.append(text.substr(copied, start - copied));
            copied = start + cut;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

}  // namespace brevora
