#pragma once
// The "php_ruby" plugin: PHP fatal errors and stack traces, Ruby, Rails and rake errors, and the
// HTML error pages of PHP and Ruby web frameworks. An error page, and PHP's errors in their HTML
// form ("<b>Warning</b>:"), lose their HTML tags; every other text passes as it came. Its output is not held to the input's length, and removed tags do not
// come back: decompress is the default copy.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kPhpRubyPluginName = "php_ruby";
inline constexpr std::uint8_t kPhpRubyPluginPriority = 85;

struct PhpRubyOptions {
    bool strip_html = true;  // tags removed from error pages (compress) and from every text (normalize)
};

class PhpRubyPlugin final : public Plugin {
public:
    explicit PhpRubyPlugin(PhpRubyOptions options = {}) noexcept : options_(options) {}

    std::type_index type_id() const override;
    std::string_view name() const override { return kPhpRubyPluginName; }
    std::uint8_t priority() const override { return kPhpRubyPluginPriority; }
    // 0.9 for a PHP, Ruby, Rails or rake error marker ("Fatal error:", "<b>Warning</b>:", ".rb:",
    // "rake aborted!", ...) outside quoted strings; else 0.95 for the marks of a framework error
    // page ("<title>Whoops!", "sf-stacktrace", ...).
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Its markers.
    ClaimLiterals claim_literals() const override;
    // One Text token: a text holding "<html>", "<div" or PHP's HTML error labels ("<b>Fatal
    // error</b>:", "<b>Warning</b>:") without its tags, any other text as it is.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // The text without its tags, with 32 lower-case hexadecimal digits written "[ID]".
    std::string normalize(std::string_view text) const override;

private:
    PhpRubyOptions options_;
};

// The text with every tag ("<", no ">", then ">", across lines too) removed, left to right; from
// a "<" that no ">" closes on, the text stays.
std::string strip_html_tags(std::string_view text);

}  // namespace brevora
