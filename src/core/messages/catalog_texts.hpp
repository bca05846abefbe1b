#pragma once
// The message catalogues built into the program: one JSON object of key to
// template per interface language.

#include <string_view>

#include "core/messages/ui_language.hpp"

namespace brevora {

// The catalogue text of `language` (a valid language value).
std::string_view catalog_text(UiLanguage language);

}  // namespace brevora
