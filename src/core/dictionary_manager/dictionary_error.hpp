#pragma once
// The error kind of the dictionary component: a stable "E_DICT_" code per variant,
// followed by the detail text.

#include <stdexcept>
#include <string_view>

namespace brevora {

class DictionaryError : public std::runtime_error {
public:
    enum class Kind {
        TokenConflict,
        TypeNotRegistered,
        Serialization,
        Io,
        EntryNotFound,
        TypeNotFound,
    };

    // `detail` is the payload's own display text.
    DictionaryError(Kind kind, std::string_view detail);

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace brevora
