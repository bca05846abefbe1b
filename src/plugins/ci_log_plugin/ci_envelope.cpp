#include "plugins/ci_log_plugin/ci_envelope.hpp"

#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_runner_lines.hpp"

namespace brevora {

namespace {

// The "T" between date and time stands at most this many bytes before the "Z".
constexpr std::size_t kStampTimeReach = 20;

// A stamp ends in "Z ": a text without it has nothing to remove.
constexpr std::string_view kEnvelopeLiterals[] = {"Z "};

// Whether the text is a CI run, asked once and only when a line with a stamp turns up.
class CiRunTest {
public:
    explicit CiRunTest(std::string_view text) noexcept : text_(text) {}
    bool holds() {
        if (!known_) {
            holds_ = holds_ci_run(text_);
            known_ = true;
        }
        return holds_;
    }

private:
    std::string_view text_;
    bool known_ = false;
    bool holds_ = false;
};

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
    CiRunTest ci_run(text);
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        const std::size_t cut = ci_stamp_length(line);
        if (cut > 0 && ci_run.holds()) {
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
