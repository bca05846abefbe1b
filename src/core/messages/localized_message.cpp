/*
 * Builds a finished message in two steps: a catalogue lookup that falls back to English and then
 * to the key, and one left-to-right pass that splices the arguments into the template.
 */
#include "core/messages/localized_message.hpp"

#include "core/messages/message_catalog.hpp"

namespace brevora {

std::string_view message_template_in(UiLanguage language, std::string_view key) {
    if (std::optional<std::string_view> found = lookup_message(language, key)) return *found;
    // English was just searched, so the key itself is returned: a view into the caller's storage,
    // not the catalogue's.
    if (language == UiLanguage::English) return key;
    return lookup_message(UiLanguage::English, key).value_or(key);
}

std::string_view message_template(std::string_view key) {
    return message_template_in(ui_language_once(), key);
}

std::string fill_placeholders(std::string_view message_template, std::span<const MessageArg> args) {
    std::string out;
    std::size_t from = 0;
    for (const MessageArg& arg : args) {
        const std::size_t at = message_template.find("{}", from);
        if (at == std::string_view::npos) break;
        out.append(message_template.substr(from, at - from));
        out.append(arg.text());
        // For "{} of {}" with 3 and 7, the search resumes at 2, finds 6, and gives "3 of 7".
        from = at + 2;
    }
    out.append(message_template.substr(from));
    return out;
}

}  // namespace brevora
