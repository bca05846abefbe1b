/*
 * Builds the message of a dictionary error by putting the detail text directly after the fixed
 * code of its kind.
 */
#include "core/dictionary_manager/dictionary_error.hpp"

#include <string>

namespace brevora {

namespace {

std::string_view code_of(DictionaryError::Kind kind) {
    switch (kind) {
        case DictionaryError::Kind::TokenConflict: return "E_DICT_TOKEN_CONFLICT:";
        case DictionaryError::Kind::TypeNotRegistered: return "E_DICT_TYPE_NOT_REGISTERED:";
        case DictionaryError::Kind::Serialization: return "E_DICT_SERIALIZATION:";
        case DictionaryError::Kind::Io: return "E_DICT_IO:";
        case DictionaryError::Kind::EntryNotFound: return "E_DICT_ENTRY_NOT_FOUND:";
        case DictionaryError::Kind::TypeNotFound: return "E_DICT_TYPE_NOT_FOUND:";
    }
    // Reached only for a value outside the enumerators, as the switch covers each of them.
    return "E_DICT_ENTRY_NOT_FOUND:";
}

std::string display(DictionaryError::Kind kind, std::string_view detail) {
    std::string text(code_of(kind));
    text += detail;
    return text;
}

}  // namespace

// Uses the parameter `kind`, because the base class is built before kind_ is set.
DictionaryError::DictionaryError(Kind kind, std::string_view detail)
    : std::runtime_error(display(kind, detail)), kind_(kind) {}

}  // namespace brevora
