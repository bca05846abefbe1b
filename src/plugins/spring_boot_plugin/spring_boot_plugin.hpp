#pragma once
// The "spring_boot" plugin: Spring Boot start-up logs and the Maven download lines before them.
// INFO and DEBUG logger lines lose time stamp, level, process id and thread ("<logger> <message>",
// bean and executor set-up as "  Init bean <name>"), download lines their colon, with URLs, loggers
// and bean names in the dictionary; every other line stays. Its output is not held to the input's
// length, and nothing it drops comes back: decompress is the default copy.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kSpringBootPluginName = "spring_boot";
inline constexpr std::uint8_t kSpringBootPluginPriority = 115;

struct SpringBootOptions {
    bool rewrite_downloads = true;     // "Downloaded from central: <url>" as "Downloaded from central <url>"
    bool rewrite_logger_lines = true;  // INFO and DEBUG lines as "<logger> <message>"
    bool register_loggers = true;      // logger names as package references
};

class SpringBootPlugin final : public Plugin {
public:
    explicit SpringBootPlugin(SpringBootOptions options = {}) noexcept : options_(options) {}

    std::type_index type_id() const override;
    std::string_view name() const override { return kSpringBootPluginName; }
    std::uint8_t priority() const override { return kSpringBootPluginPriority; }
    // 0.6 for a download line, 0.4 for an INFO or DEBUG logger line, and 0.5 more for "Spring Boot"
    // or "Starting application" beside either; a match above 0.3, the confidence capped at 1.0.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The words of a download line and the "---" of a logger line.
    ClaimLiterals claim_literals() const override;
    // One Text token: the slice with its download and logger lines rewritten, every line ending
    // in "\n".
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // The text with thread names ("[main-worker-1]") written "[THREAD]" and 8 to 16 lower-case
    // hexadecimal digits between slashes written "/[CTX]/".
    std::string normalize(std::string_view text) const override;

private:
    SpringBootOptions options_;
};

}  // namespace brevora
