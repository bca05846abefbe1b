#pragma once
// Finished diagnostic texts: a message key's template in the interface language (then
// English, then the key itself) with its "{}" placeholders filled by the arguments.

#include <array>
#include <concepts>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/messages/ui_language.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

// One argument of a message, turned into text: a text as it is, an unsigned count as
// its decimal digits, a path as its display form (U+FFFD for bytes that are not UTF-8).
class MessageArg {
public:
    MessageArg(std::string_view text) noexcept : text_(text) {}
    MessageArg(const std::string& text) noexcept : text_(std::string_view(text)) {}
    MessageArg(const char* text) noexcept : text_(std::string_view(text)) {}
    template <std::unsigned_integral N>
        requires(!std::same_as<N, bool>)
    MessageArg(N count) : text_(std::to_string(count)) {}
    MessageArg(const std::filesystem::path& path) : text_(to_utf8_lossy(path.native())) {}

    std::string_view text() const noexcept {
        return std::visit([](const auto& t) { return std::string_view(t); }, text_);
    }

private:
    std::variant<std::string_view, std::string> text_;
};

// The template of `key` in `language`, else in English, else the key itself.
std::string_view message_template_in(UiLanguage language, std::string_view key);

// The same in the process's interface language (detected on the first call).
std::string_view message_template(std::string_view key);

// Fills the placeholders from left to right: each argument replaces the first "{}"
// after the text inserted so far, so a "{}" inside an argument is never filled.
// Arguments beyond the last placeholder are dropped; placeholders beyond the last
// argument stay.
std::string fill_placeholders(std::string_view message_template, std::span<const MessageArg> args);

// The finished message of `key` with `args`; never fails.
template <class... Args>
std::string localized_message(std::string_view key, const Args&... args) {
    const std::array<MessageArg, sizeof...(Args)> list{MessageArg(args)...};
    return fill_placeholders(message_template(key), list);
}

}  // namespace brevora
