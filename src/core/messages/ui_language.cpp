/*
 * Derives the interface language from the environment: the first usable locale variable is
 * normalised, then matched by prefix, and the process-wide accessor caches the outcome. Anything
 * unrecognised ends as English.
 */
#include "core/messages/ui_language.hpp"

#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

std::string normalize_locale_tag(std::string_view tag) {
    std::string out = to_ascii_lower(tag);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

UiLanguage ui_language_from_tag(std::string_view normalized) {
    // These prefixes must be tested before the table, whose "zh" entry would otherwise claim them.
    // "zh_TW.UTF-8" arrives as "zh-tw.utf-8" and selects Traditional Chinese.
    if (normalized.starts_with("zh-tw") || normalized.starts_with("zh-hant") ||
        normalized.starts_with("zh-hk") || normalized.starts_with("zh-mo")) {
        return UiLanguage::ChineseTraditional;
    }
    if (normalized.size() < 2) return UiLanguage::English;
    struct Prefix {
        std::string_view code;
        UiLanguage language;
    };
    static constexpr Prefix kPrefixes[] = {
        {"zh", UiLanguage::ChineseSimplified}, {"ar", UiLanguage::Arabic},
        {"de", UiLanguage::German},            {"es", UiLanguage::Spanish},
        {"fr", UiLanguage::French},            {"ja", UiLanguage::Japanese},
        {"ko", UiLanguage::Korean},            {"ru", UiLanguage::Russian},
    };
    // Only two characters are compared, so region and encoding don't matter: "de-at.utf-8" gives
    // "de", while "c.utf-8" gives "c." and falls through to English.
    const std::string_view code = normalized.substr(0, 2);
    for (const Prefix& prefix : kPrefixes) {
        if (prefix.code == code) return prefix.language;
    }
    return UiLanguage::English;
}

UiLanguage detect_ui_language(const EnvSource& source) {
    for (const std::string_view name : kLocaleVariables) {
        if (std::optional<std::string> value = env_utf8(name, source)) {
            // The first value found decides even if it names no known language: LC_ALL=C hides
            // LANG=de_DE.
            return ui_language_from_tag(normalize_locale_tag(*value));
        }
    }
    // Without a variable (or with an empty one) the system's list of preferred
    // interface languages would decide; on Linux that list is the locale environment
    // read above, so the default stands.
    return UiLanguage::English;
}

UiLanguage ui_language_once() {
    static constinit Lazy<UiLanguage> language([] { return detect_ui_language(); });
    return *language;
}

}  // namespace brevora
