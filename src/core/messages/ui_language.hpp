#pragma once
// The interface language of the diagnostics that are worded through the message
// catalogue: detected once per process from the locale environment variables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utils/environment.hpp"

namespace brevora {

enum class UiLanguage : std::uint8_t {
    English,
    ChineseSimplified,
    Arabic,
    German,
    Spanish,
    French,
    Japanese,
    Korean,
    Russian,
    ChineseTraditional,
};

inline constexpr std::size_t kUiLanguageCount = 10;

// The locale variables, in the order they are consulted.
inline constexpr std::string_view kLocaleVariables[] = {
    "ORVANTE_LOCALE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG",
};

// A locale text with A-Z lower-cased and every "_" turned into "-"; nothing is cut off.
std::string normalize_locale_tag(std::string_view tag);

// The language a normalised locale text selects, decided by its prefix.
UiLanguage ui_language_from_tag(std::string_view normalized);

// The language of the first locale variable that is set to valid UTF-8 (an empty
// value ends the search and leaves the choice to the system's preferred languages).
UiLanguage detect_ui_language(const EnvSource& source = process_env);

// The process-wide language: detected on the first call, fixed afterwards.
UiLanguage ui_language_once();

}  // namespace brevora
