#pragma once
// The bodies of the module's two functions on UTF-8 text, apart from the interpreter:
// they build the components, run them and report failures as BodyError.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/compression_pipeline/output_json.hpp"

namespace brevora {

// A failure the module raises as ValueError or RuntimeError with what() as message.
class BodyError : public std::runtime_error {
public:
    BodyError(bool value_error, const std::string& message)
        : std::runtime_error(message), value_error_(value_error) {}
    bool is_value_error() const noexcept { return value_error_; }

private:
    bool value_error_;
};

// Compresses with the default configuration and plugins; returns the compact JSON record.
// The text is only read.
std::string compress_entry(std::string_view text);
// The same record in the fragments it was written in, for a caller that copies them out on
// the pool itself.
OutputJson compress_entry_fragments(std::string_view text);

// Restores the text of a JSON record; the text is only read.
std::string decompress_entry(std::string_view output_json);
// The same for a JSON text the call owns, which it frees once the record's tokens are joined.
std::string decompress_entry(std::string&& output_json);
// Whether decompress of a JSON text this long may share its work with the pool workers: a large
// record does, and so may one whose restored text can grow to the size handled in pieces.
bool decompress_uses_workers(std::size_t json_size) noexcept;

}  // namespace brevora
