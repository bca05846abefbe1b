// The error of the JSON reader: a message with the line and byte column where reading stopped.
// what() reads "{message} at line {line} column {column}".
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace brevora {

class JsonError : public std::runtime_error {
public:
    JsonError(std::string message, std::size_t line, std::size_t column);

    // An error raised while a value is being mapped onto a type (wrong type, missing
    // field, ...): it has no position yet; the reader of the enclosing value gives it one.
    static JsonError unpositioned(std::string message);

    const std::string& message() const noexcept { return message_; }
    std::size_t line() const noexcept { return line_; }
    std::size_t column() const noexcept { return column_; }
    bool has_position() const noexcept { return line_ != 0; }

private:
    explicit JsonError(std::string message);

    std::string message_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
};

}  // namespace brevora
