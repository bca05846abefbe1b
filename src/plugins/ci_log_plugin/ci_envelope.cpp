#include "plugins/ci_log_plugin/ci_envelope.hpp"

#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_markers.hpp"

namespace brevora {

namespace {

// The "T" between date and time stands at most this many bytes before the "Z".
constexpr std::size_t kStampTimeReach = 20;
// "2024-05-01T10:00:00.1234567Z ": "d" a digit, every other byte itself.
constexpr std::string_view kRunnerStamp = "dddd-dd-ddTdd:dd:dd.dddddddZ ";

// A stamp ends in "Z ": a text without it has nothing to remove.
constexpr std::string_view kEnvelopeLiterals[] = {"Z "};

// Whether the line begins with a time stamp in the runner's own form, its blank included.
bool has_runner_stamp(std::string_view line) noexcept {
    if (line.size() < kRunnerStamp.size()) return false;
    for (std::size_t i = 0; i < kRunnerStamp.size(); ++i) {
        const bool fits = kRunnerStamp[i] == 'd' ? is_ascii_digit(line[i]) : line[i] == kRunnerStamp[i];
        if (!fits) return false;
    }
    return true;
}

// Whether the text is a CI log (it holds a line that a runner writes), asked once and only when a
// stamp of another form than the runner's turns up.
class CiTextTest {
public:
    explicit CiTextTest(std::string_view text) noexcept : text_(text) {}
    bool holds() {
        if (!known_) {
            holds_ = holds_ci_marker(text_);
            known_ = true;
        }
        return holds_;
    }

private:
    std::string_view text_;
    bool known_ = false;
    bool holds_ = false;
};

// The bytes to remove from the front of `line`: its CI time stamp.
std::size_t prefix_length(std::string_view line, CiTextTest& ci_text) {
    const std::size_t stamp = ci_stamp_length(line);
    return stamp > 0 && !has_runner_stamp(line) && !ci_text.holds() ? 0 : stamp;
}

}  // namespace

std::size_t ci_stamp_length(std::string_view line) noexcept {
    if (line.size() <= 4 || line[4] != '-') return 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!is_ascii_digit(line[i])) return 0;
    }
    const std::size_t z = line.find('Z');
    if (z == std::string_view::npos || z + 1 >= line.size() || line[z + 1] != ' ') return 0;
    const std::size_t from = z > kStampTimeReach ? z - kStampTimeReach : 0;
    return line.substr(from, z - from).find('T') == std::string_view::npos ? 0 : z + 2;
}

std::span<const std::string_view> ci_envelope_literals() noexcept { return kEnvelopeLiterals; }

std::optional<std::string> unwrap_ci_envelope(std::string_view text) {
    std::string out;
    bool changed = false;
    std::size_t copied = 0;  // text before this offset is in `out`, or was removed
    CiTextTest ci_text(text);
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (const std::size_t cut = prefix_length(line, ci_text); cut > 0) {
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
