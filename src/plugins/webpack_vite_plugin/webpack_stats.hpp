#pragma once
// The error and warning lines a webpack or Vite build printed, counted while its output is walked,
// and the "[BUILD_SUMMARY]" record that closes the compacted text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::webpack_vite_plugin {

class WebpackStats {
public:
    // Counts the line as an error when it holds "ERROR in" or "Module parse failed".
    void classify_error(std::string_view line);
    // Counts the line as a warning when it holds "warning:" or the warning sign "⚠️".
    void classify_warning(std::string_view line);

    // '[BUILD_SUMMARY] 2 errors, 1 warnings'; nothing when no line was counted.
    std::optional<std::string> summary_line() const;

private:
    std::uint64_t errors_ = 0;
    std::uint64_t warnings_ = 0;
};

// The warning sign U+26A0 with the emoji variation selector U+FE0F.
inline constexpr std::string_view kWarningSign = "\u26A0\uFE0F";

}  // namespace brevora::webpack_vite_plugin
