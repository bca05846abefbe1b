#pragma once
// The per-language message catalogues: key-to-template maps parsed from the built-in
// texts on first use, and the lookup of one template.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/messages/ui_language.hpp"

namespace brevora {

struct MessageKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
        return std::hash<std::string_view>{}(key);
    }
};

// Message key to template, for one language.
using MessageCatalog = std::unordered_map<std::string, std::string, MessageKeyHash, std::equal_to<>>;

// Reads one catalogue text: a single JSON object whose members are all strings, with
// only JSON white space after it. Throws JsonError.
MessageCatalog parse_catalog_json(std::string_view text);

// The template stored under `key` for `language`, parsing that language's catalogue
// on its first use (a catalogue that fails to parse is empty). Values outside the
// known languages read as English. The text lives as long as the process.
std::optional<std::string_view> lookup_message(UiLanguage language, std::string_view key);

}  // namespace brevora
