#pragma once
// The bodies of the module's two functions on UTF-8 text, apart from the interpreter:
// they build the components, run them and report failures as BodyError.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/compression_pipeline/output_json.hpp"
#include "core/compression_pipeline/result_room.hpp"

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
// the pool itself; given `room`, where the caller means the record to go, as much of the record
// as is ready before the end is written there already (OutputJson::move_to into the room then
// leaves it in place).
OutputJson compress_entry_fragments(std::string_view text, ResultRoom room = {});
// The room worth making for the record of a text of `text_size` bytes: none (0) unless the
// text's chunks run side by side or one thread cuts it into several, else enough for about any
// ASCII record of it.
std::size_t compress_result_room(std::size_t text_size) noexcept;

// Restores the text of a JSON record; the text is only read.
std::string decompress_entry(std::string_view output_json);
// The same for a JSON text the call owns, which it frees once the record's tokens are joined.
std::string decompress_entry(std::string&& output_json);
// Whether decompress of a JSON text this long may share its work with the pool workers: a large
// record does, and so may one whose restored text can grow to the size handled in pieces by the
// record's length alone. The size a record states is not read before the call (that would read
// the record twice): a smaller record restoring to such a text starts the workers when it first
// hands them work.
bool decompress_uses_workers(std::size_t json_size) noexcept;

}  // namespace brevora
