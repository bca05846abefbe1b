#include "plugins/privacy_plugin/private_key_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kKeyMarkerEnd = "PRIVATE KEY-----";

}  // namespace

bool PrivateKeyLines::within(std::string_view line) noexcept {
    const std::size_t marker = line.find(kKeyMarkerEnd);
    if (marker == std::string_view::npos) return open_;
    const std::string_view before = line.substr(0, marker);
    const std::size_t begin = before.rfind("-----BEGIN ");
    const std::size_t end = before.rfind("-----END ");
    if (end != std::string_view::npos && (begin == std::string_view::npos || end > begin)) {
        open_ = false;
        return true;
    }
    if (begin != std::string_view::npos) {
        // An END marker later on the same line closes the block again.
        open_ = line.find("-----END ", marker) == std::string_view::npos;
        return true;
    }
    return open_;
}

}  // namespace brevora
