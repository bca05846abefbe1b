/*
 * Keeps one lazily parsed catalogue per language in an array indexed by the enum's value. A lookup
 * picks the slot, which parses its text on first use, and then searches that map.
 */
#include "core/messages/message_catalog.hpp"

#include <array>
#include <utility>

#include "core/messages/catalog_texts.hpp"
#include "core/utils/json/json_reader.hpp"
#include "core/utils/once.hpp"

namespace brevora {

namespace {

template <std::size_t Language>
MessageCatalog parse_message_catalog() {
    try {
        return parse_catalog_json(catalog_text(static_cast<UiLanguage>(Language)));
    } catch (const JsonError&) {
        // An empty catalogue makes each lookup in this language miss, so callers reach their
        // fallback instead of seeing an exception.
        return {};
    }
}

template <std::size_t... Languages>
constexpr std::array<Lazy<MessageCatalog>, sizeof...(Languages)> make_catalogs(
    std::index_sequence<Languages...>) {
    // The language is a template argument because the stored function takes no parameters; slot i
    // therefore parses language i.
    return {Lazy<MessageCatalog>(&parse_message_catalog<Languages>)...};
}

constinit std::array<Lazy<MessageCatalog>, kUiLanguageCount> g_catalogs =
    make_catalogs(std::make_index_sequence<kUiLanguageCount>());

}  // namespace

MessageCatalog parse_catalog_json(std::string_view text) {
    MessageCatalog catalog;
    JsonReader reader(text);
    reader.read_map("a map", [&](JsonReader::Map& map) {
        std::string_view key;
        while (map.next_key(key)) {
            std::string name(key);
            map.value();
            // When a key occurs twice, the later template replaces the earlier one.
            catalog.insert_or_assign(std::move(name), reader.read_string());
        }
    });
    reader.finish();
    return catalog;
}

std::optional<std::string_view> lookup_message(UiLanguage language, std::string_view key) {
    auto index = static_cast<std::size_t>(language);
    if (index >= kUiLanguageCount) index = static_cast<std::size_t>(UiLanguage::English);
    const MessageCatalog& catalog = *g_catalogs[index];
    const auto it = catalog.find(key);
    if (it == catalog.end()) return std::nullopt;
    // The view stays valid because a parsed catalogue is only reached as const here.
    return std::string_view(it->second);
}

}  // namespace brevora
